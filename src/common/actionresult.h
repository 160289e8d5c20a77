#pragma once

#include <QString>

// How an action the technician started ended, as its one result line says
// and as korvel-cli's exit code follows it.
struct ActionResult {
    enum class Outcome {
        Done,
        Refused,    // nothing went out: a check, a declined question, bad input
        NotFound,   // no port, no interface box, no door station
        BusFailed,  // something went out and the action did not complete
    };

    Outcome outcome = Outcome::Done;
    // Begins with the action's name: "Read serials, 26 buttons read ..." or
    // "Read serials: door station 703710 did not answer; ...".
    QString text;

    bool done() const { return outcome == Outcome::Done; }
    QString line() const
    {
        return (done() ? QStringLiteral("> Done: ") : QStringLiteral("> FAILED: ")) + text;
    }

    static ActionResult ok(const QString &text) { return {Outcome::Done, text}; }
    static ActionResult failed(Outcome outcome, const QString &text) { return {outcome, text}; }
};
