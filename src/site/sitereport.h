#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

class QTextDocument;
struct SiteFile;

// What the report says besides the site file itself.
struct ReportContext {
    QString programVersion;
    QDateTime date;
};

// The report for the customer: the site, the interface box, a table of door
// stations and per door station its buttons with phone serials and names,
// the parameters in words and the last verify. As HTML for a text document,
// so the PDF and the printed page are the same.
QString SiteReportHtml(const SiteFile &site, const ReportContext &context);
std::unique_ptr<QTextDocument> SiteReportDocument(const SiteFile &site,
                                                  const ReportContext &context);

// Writes the report as a PDF (A4). The file is replaced only once the whole
// PDF is written.
bool WriteSiteReportPdf(const SiteFile &site, const ReportContext &context, const QString &path,
                        QString &error);

// The parameter block in words, one "name: value" line each; empty when the
// block is not a parameter block.
QStringList ParamBlockInWords(const QString &block);
