/*
 * Builds the customer's installation report from a SiteFile as HTML, then lays it out as a
 * QTextDocument and prints it to an A4 PDF. SiteReportHtml puts together the site details, a door
 * station table, one button table per active door station with buttons, parameters under each
 * MAIN, and the last verify. SiteReportDocument wraps that HTML, and WriteSiteReportPdf prints it
 * through a QSaveFile. Text taken from the file is HTML-escaped before it enters the markup, while
 * the helpers that build rows and tables take cells that are already HTML.
 */
#include "site/sitereport.h"

#include "memimage/paramblock.h"
#include "site/sitefile.h"
#include "tables/seriestype.h"

#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include <algorithm>

namespace
{

QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

// Blank or whitespace-only text becomes an en dash; anything else comes back escaped but
// untrimmed. The result is HTML, so callers must not escape it again.
QString orDash(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("&ndash;") : esc(text);
}

// A missing, zero or negative serial gives an empty cell.
QString serialText(const std::optional<qint32> &serial)
{
    return serial && *serial > 0 ? QString::number(*serial) : QString();
}

// Turns a count of half seconds into text: 7 gives "3.5 s" and 6 gives "3 s".
QString halfSeconds(int halves)
{
    return halves % 2 ? QStringLiteral("%1.5 s").arg(halves / 2)
                      : QStringLiteral("%1 s").arg(halves / 2);
}

// Cells are inserted as they are, so they must already be escaped.
QString row(const QStringList &cells, bool header = false)
{
    const QString tag = header ? QStringLiteral("th") : QStringLiteral("td");
    QString html = QStringLiteral("<tr>");
    for (const QString &cell : cells)
        html += QStringLiteral("<%1>%2</%1>").arg(tag, cell);
    return html + QStringLiteral("</tr>");
}

QString table(const QStringList &header, const QStringList &rows)
{
    return QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                          "width=\"100%\">") +
           row(header, true) + rows.join(QString()) + QStringLiteral("</table>");
}

// Uses the short format of the default locale.
QString dateTimeText(const QDateTime &t)
{
    return QLocale().toString(t, QLocale::ShortFormat);
}

} // namespace

// Returns an empty list when ReadParamSettings yields no settings, and the report then shows "Not
// read."
QStringList ParamBlockInWords(const QString &block)
{
    const std::optional<ParamSettings> s = ReadParamSettings(block);
    if (!s)
        return {};
    return {QStringLiteral("AS address: %1").arg(s->asAddress),
            QStringLiteral("Fixed AS address: %1").arg(s->asFixed ? QStringLiteral("yes")
                                                                   : QStringLiteral("no")),
            QStringLiteral("R contact time: %1 s").arg(s->rContactTime),
            QStringLiteral("Indoor device time: ") + halfSeconds(s->indoorDeviceTime),
            QStringLiteral("Door opener protocol as light: %1")
                .arg(s->useAsLight ? QStringLiteral("on") : QStringLiteral("off"))};
}

QString SiteReportHtml(const SiteFile &site, const ReportContext &context)
{
    QString html = QStringLiteral("<html><body style=\"font-family: sans-serif; font-size: 10pt\">");
    // The title gets ": name" only when the name is not blank.
    html += QStringLiteral("<h1>Installation report%1</h1>")
                .arg(site.site.name.trimmed().isEmpty() ? QString()
                                                        : QStringLiteral(": ") + esc(site.site.name));

    html += QStringLiteral("<h2>Site</h2><table cellpadding=\"2\">");
    const auto field = [](const QString &name, const QString &value) {
        return QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>").arg(name, value);
    };
    html += field(QStringLiteral("Site"), orDash(site.site.name));
    // orDash escapes first, so the <br> tags that replace line breaks stay markup.
    html += field(QStringLiteral("Address"),
                  orDash(site.site.address).replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    html += field(QStringLiteral("Technician"), orDash(site.site.technician));
    html += field(QStringLiteral("Date"), esc(dateTimeText(context.date)));
    html += field(QStringLiteral("Program"), QStringLiteral("Korvel ") + esc(context.programVersion));
    // The box serial appears only when a model is present, and it shows as a dash when it is
    // blank.
    html += field(QStringLiteral("Interface box"),
                  site.boxModel.isEmpty()
                      ? QStringLiteral("&ndash;")
                      : esc(site.boxModel) + QStringLiteral(", serial ") + orDash(site.boxSerial));
    if (!site.site.notes.trimmed().isEmpty())
        html += field(QStringLiteral("Notes"),
                      esc(site.site.notes).replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    html += QStringLiteral("</table>");

    // Door stations in installation order: the MAIN, then the EXT stations.
    QList<SiteDoorStation> stations = site.doorStations;
    // Active stations come before inactive ones, and each group is sorted by order. The sort is
    // stable, so stations with equal order keep the file's order. For example, an inactive station
    // with order 0 lands after an active one with order 2.
    std::stable_sort(stations.begin(), stations.end(),
                     [](const SiteDoorStation &a, const SiteDoorStation &b) {
                         if (a.active != b.active)
                             return a.active;
                         return a.order < b.order;
                     });
    html += QStringLiteral("<h2>Door stations</h2>");
    QStringList stationRows;
    for (const SiteDoorStation &d : std::as_const(stations)) {
        // The video column is filled only for deviceType 0 (MAIN); EXT rows leave it blank.
        stationRows << row({QString::number(d.serial), DeviceTypeText(d.deviceType),
                            QString::number(d.order), esc(d.series), QString::number(d.buttons),
                            d.active ? QStringLiteral("yes") : QStringLiteral("no"),
                            d.deviceType == 0 ? (d.video ? QStringLiteral("yes")
                                                         : QStringLiteral("no"))
                                              : QString()});
    }
    html += stationRows.isEmpty()
                ? QStringLiteral("<p>No door stations.</p>")
                : table({QStringLiteral("Serial"), QStringLiteral("Type"), QStringLiteral("Order"),
                         QStringLiteral("Series"), QStringLiteral("Buttons"),
                         QStringLiteral("Active"), QStringLiteral("Video")},
                        stationRows);

    // Buttons: the installation numbers run over the active door stations
    // in order, as the phone table's rows do.
    int first = 1;
    // Numbers run on across the sorted stations. A MAIN with 4 buttons gets 1 to 4, and a
    // following active EXT with 6 buttons gets 5 to 10. Inactive stations and those without
    // buttons are skipped and use no numbers.
    for (const SiteDoorStation &d : std::as_const(stations)) {
        if (!d.active || d.buttons <= 0)
            continue;
        const int last = first + d.buttons - 1;
        html += QStringLiteral("<h2>%1 %2: buttons %3 to %4</h2>")
                    .arg(DeviceTypeText(d.deviceType))
                    .arg(d.serial)
                    .arg(first)
                    .arg(last);
        QStringList buttonRows;
        for (int button = first; button <= last; ++button) {
            // A linear search for the phone row of this button; the first match wins. A row with
            // no button never matches, and a button without a row gets empty phone cells.
            const auto it = std::find_if(site.phones.cbegin(), site.phones.cend(),
                                         [button](const SitePhoneRow &r) {
                                             return r.button == button;
                                         });
            const bool listed = it != site.phones.cend();
            // The second column is the button's place on its own station: button 7 on a station
            // whose numbers start at 5 is 3.
            buttonRows << row({QString::number(button), QString::number(button - first + 1),
                               listed ? serialText(it->serial1) : QString(),
                               listed ? serialText(it->serial2) : QString(),
                               esc(site.buttonNames.value(button))});
        }
        html += table({QStringLiteral("Button"), QStringLiteral("On door station"),
                       QStringLiteral("Phone 1"), QStringLiteral("Phone 2"), QStringLiteral("Name")},
                      buttonRows);
        // Every deviceType 0 station in the list shows the same parameters, taken from the file's
        // single paramBlock.
        if (d.deviceType == 0) {
            const QStringList words = ParamBlockInWords(site.paramBlock);
            html += QStringLiteral("<h3>Parameters</h3>");
            // The lines are joined, escaped as one text, and only then have their line breaks
            // turned into <br>.
            html += words.isEmpty() ? QStringLiteral("<p>Not read.</p>")
                                    : QStringLiteral("<p>") + esc(words.join(QLatin1Char('\n')))
                                                                  .replace(QLatin1Char('\n'),
                                                                           QStringLiteral("<br>")) +
                                          QStringLiteral("</p>");
        }
        first = last + 1;
    }

    // The section appears only when there is a result line, and the time prefix only when the time
    // is valid.
    if (!site.lastVerify.isEmpty()) {
        html += QStringLiteral("<h2>Last verify</h2><p>%1%2</p>")
                    .arg(site.lastVerifyTime.isValid()
                             ? esc(dateTimeText(site.lastVerifyTime)) + QStringLiteral(": ")
                             : QString(),
                         esc(site.lastVerify));
    }
    html += QStringLiteral("</body></html>");
    return html;
}

// The caller owns the returned document.
std::unique_ptr<QTextDocument> SiteReportDocument(const SiteFile &site,
                                                  const ReportContext &context)
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setHtml(SiteReportHtml(site, context));
    return doc;
}

bool WriteSiteReportPdf(const SiteFile &site, const ReportContext &context, const QString &path,
                        QString &error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // report leaves any existing file at the path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    {
        QPdfWriter pdf(&file);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        // 15 mm margins on every side of the A4 page.
        pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        pdf.setTitle(QStringLiteral("Installation report ") + site.site.name);
        pdf.setCreator(QStringLiteral("Korvel ") + context.programVersion);
        std::unique_ptr<QTextDocument> doc = SiteReportDocument(site, context);
        doc->print(&pdf);
    }
    // A write error fails the call even where commit could still succeed. Without commit,
    // QSaveFile discards the temporary file when it is destroyed.
    if (file.error() != QFileDevice::NoError || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}
