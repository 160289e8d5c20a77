// "<= Import" of phone lists from 1,000 to 400,000 lines: the time to read a
// file into the phone table, alone and with the phone grid showing it, the
// time per 1,000 lines, and how the time grows against the line count.
// Goal: linear growth, 100,000 lines under a second.
// Usage: bench_phonelist_import [largest line count]
#include "phonelists/phonelistfile.h"
#include "phonelists/phonelistio.h"
#include "support/scripteddialogs.h"
#include "tables/installationtables.h"
#include "ui/grids.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace
{

// A list as technicians keep them: mostly both serials, some buttons with
// one or none; 400,000 such lines stay within the size a phone list may have.
QByteArray phoneList(int lines)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(lines) * 10);
    for (int i = 0; i < lines; ++i) {
        const QByteArray first = QByteArray::number(1000 + i % 9000);
        const QByteArray second = QByteArray::number(2000 + i % 8000);
        switch (i % 8) {
        case 0:
            bytes += "\r\n";
            break;
        case 1:
            bytes += first + "\r\n";
            break;
        case 2:
            bytes += "|" + second + "\r\n";
            break;
        default:
            bytes += first + "|" + second + "\r\n";
            break;
        }
    }
    return bytes;
}

// Median of `runs` timed imports of `path`, in seconds; `table` is cleared
// by each import.
double timedImport(PhoneTable &table, const QString &path, int runs, bool repaint, QWidget *grid,
                   bool *ok)
{
    QVector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        QString error;
        QElapsedTimer t;
        t.start();
        *ok = aImportFromTXT(table, 0, path, error) && *ok;
        if (repaint) {
            // Until the window shows the new table and takes input again.
            QCoreApplication::processEvents();
            grid->repaint();
        }
        seconds << t.nsecsElapsed() / 1e9;
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds.at(runs / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int largest = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 400000;
    QTextStream out(stdout);
    QTemporaryDir temp;

    ScriptedDialogs dialogs;
    InstallationTables tables(dialogs);
    PhoneGrid grid(tables, dialogs);
    grid.resize(400, 600);
    grid.show();
    PhoneTable bare;

    out << "lines    file      table only   with grid    per 1,000 lines   growth (lines x"
           " -> time x)"
        << Qt::endl;
    double previous = 0;
    int previousLines = 0;
    double at100k = -1;
    double first = 0;
    int firstLines = 0;
    double last = 0;
    int lastLines = 0;
    for (const int lines : {1000, 2000, 5000, 10000, 20000, 50000, 100000, 200000, 400000}) {
        if (lines > largest)
            break;
        const QByteArray bytes = phoneList(lines);
        if (bytes.size() > MaxPhoneListFileSize) {
            out << lines << " lines are more than a phone list may hold" << Qt::endl;
            break;
        }
        const QString path = temp.filePath(QStringLiteral("list%1.txt").arg(lines));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            out << "Cannot write " << path << Qt::endl;
            return 1;
        }
        file.close();

        bool ok = true;
        const int runs = lines <= 100000 ? 5 : 3;
        const double alone = timedImport(bare, path, runs, false, nullptr, &ok);
        const double shown = timedImport(tables.tblPhoneSerials(), path, runs, true, &grid, &ok);
        if (!ok || bare.recordCount() != lines || tables.tblPhoneSerials().recordCount() != lines) {
            out << "Import of " << lines << " lines failed" << Qt::endl;
            return 1;
        }
        out << qSetFieldWidth(8) << Qt::left << lines << qSetFieldWidth(0) << qSetFieldWidth(10)
            << QStringLiteral("%1 KB").arg(bytes.size() / 1024) << qSetFieldWidth(13)
            << QStringLiteral("%1 s").arg(alone, 0, 'f', 4)
            << QStringLiteral("%1 s").arg(shown, 0, 'f', 4) << qSetFieldWidth(18)
            << QStringLiteral("%1 ms").arg(shown * 1e6 / lines, 0, 'f', 3) << qSetFieldWidth(0);
        if (previousLines > 0)
            out << QStringLiteral("%1 -> %2")
                       .arg(double(lines) / previousLines, 0, 'f', 1)
                       .arg(shown / previous, 0, 'f', 1);
        out << Qt::endl;
        if (lines == 100000)
            at100k = shown;
        if (firstLines == 0) {
            first = shown;
            firstLines = lines;
        }
        last = shown;
        lastLines = lines;
        previous = shown;
        previousLines = lines;
    }
    if (lastLines > firstLines)
        out << "From " << firstLines << " to " << lastLines
            << " lines: " << QString::number(double(lastLines) / firstLines, 'f', 0)
            << " times the lines, " << QString::number(last / first, 'f', 0)
            << " times the time (goal: linear)" << Qt::endl;
    if (at100k >= 0)
        out << "100,000 lines with the grid: " << QString::number(at100k, 'f', 3)
            << " s (goal < 1 s)" << Qt::endl;
    return 0;
}
