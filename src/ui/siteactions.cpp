#include "ui/siteactions.h"

#include "common/dialogs.h"
#include "common/operationlog.h"
#include "engine/bussession.h"
#include "settings/settingsineffect.h"
#include "settings/settingsstore.h"
#include "site/sitefile.h"
#include "site/sitereport.h"
#include "tables/installationtables.h"
#include "update/selfreplace.h"
#include "ui/phoneundo.h"

#include <QAction>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QWidget>

const QString SiteActions::BaseTitle = QStringLiteral("Korvel - QBX:BUS door station programming");

namespace
{

const QString SiteFilter = QStringLiteral("Site files (*.qbxsite)");

QString Native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Name, address, technician and notes of the site.
class SiteDetailsDialog : public QDialog
{
public:
    SiteDetailsDialog(const SiteDetails &details, QWidget *parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("SiteDetailsDialog"));
        setWindowTitle(QStringLiteral("Site details"));
        auto *form = new QFormLayout(this);
        auto line = [this, form](const char *name, const QString &caption, const QString &value) {
            auto *edit = new QLineEdit(value, this);
            edit->setObjectName(QLatin1String(name));
            edit->setMinimumWidth(360);
            form->addRow(caption, edit);
            return edit;
        };
        m_name = line("edSiteName", QStringLiteral("Site:"), details.name);
        m_address = line("edSiteAddress", QStringLiteral("Address:"), details.address);
        m_technician = line("edTechnician", QStringLiteral("Technician:"), details.technician);
        m_notes = new QPlainTextEdit(details.notes, this);
        m_notes->setObjectName(QStringLiteral("edSiteNotes"));
        m_notes->setTabChangesFocus(true);
        form->addRow(QStringLiteral("Notes:"), m_notes);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        form->addRow(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }

    SiteDetails details() const
    {
        return {m_name->text().trimmed(), m_address->text().trimmed(),
                m_notes->toPlainText().trimmed(), m_technician->text().trimmed()};
    }

private:
    QLineEdit *m_name;
    QLineEdit *m_address;
    QLineEdit *m_technician;
    QPlainTextEdit *m_notes;
};

} // namespace

SiteActions::SiteActions(QWidget *window, BusSession &session, Dialogs &dialogs,
                         OperationLog &log, SettingsInEffect &settings)
    : QObject(window), m_window(window), m_session(session), m_dialogs(dialogs), m_log(log),
      m_settings(settings)
{
    m_printer = [this](QTextDocument &document) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageSize(QPageSize(QPageSize::A4));
        QPrintDialog dialog(&printer, m_window);
        if (dialog.exec() == QDialog::Accepted)
            document.print(&printer);
    };
    if (!m_settings.path().isEmpty())
        m_recent = LoadRecentSites(m_settings.path(), RecentCount);
    const auto recheck = [this]() {
        if (m_filling)
            return;
        m_modified = snapshot() != m_savedSnapshot;
        updateTitle();
    };
    connect(&m_session, &BusSession::installationChanged, this, recheck);
    // Find devices settles the rows it adds only at its end, partly without
    // a change signal; the end decides.
    connect(&m_session, &BusSession::actionFinished, this, recheck);
    m_savedSnapshot = snapshot();
    updateTitle();
}

void SiteActions::addTo(QMenu *menu)
{
    QAction *first = menu->actions().isEmpty() ? nullptr : menu->actions().constFirst();
    auto add = [menu, first](const char *name, const QString &caption, const QKeySequence &keys) {
        auto *action = new QAction(caption, menu);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        menu->insertAction(first, action);
        return action;
    };
    OpenSite1 = add("OpenSite1", QStringLiteral("&Open site..."), QKeySequence::Open);
    SaveSite1 = add("SaveSite1", QStringLiteral("&Save site"), QKeySequence::Save);
    SaveSiteAs1 = add("SaveSiteAs1", QStringLiteral("Save site &as..."),
                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    RecentSites1 = new QMenu(QStringLiteral("&Recent sites"), menu);
    RecentSites1->setObjectName(QStringLiteral("RecentSites1"));
    menu->insertMenu(first, RecentSites1);
    menu->insertSeparator(first);
    SiteDetails1 = add("SiteDetails1", QStringLiteral("Site &details..."), QKeySequence());
    RestoreBackup1 = add("RestoreBackup1", QStringLiteral("Restore from &backup..."), QKeySequence());
    SiteReport1 = add("SiteReport1", QStringLiteral("Site re&port..."), QKeySequence::Print);
    menu->insertSeparator(first);

    connect(OpenSite1, &QAction::triggered, this, [this]() {
        if (!mayDiscard())
            return;
        const QString path =
            m_dialogs.openFileName(QStringLiteral("Open site"), startFolder(), SiteFilter);
        if (!path.isEmpty())
            openFile(path);
    });
    connect(SaveSite1, &QAction::triggered, this, &SiteActions::save);
    connect(SaveSiteAs1, &QAction::triggered, this, &SiteActions::saveAs);
    connect(SiteDetails1, &QAction::triggered, this, &SiteActions::editDetails);
    connect(RestoreBackup1, &QAction::triggered, this, &SiteActions::restoreFromBackup);
    connect(SiteReport1, &QAction::triggered, this, &SiteActions::writeReport);
    fillRecentMenu();
}

bool SiteActions::openFile(const QString &path)
{
    SiteFile site;
    QStringList warnings;
    QString error;
    if (!ReadSiteFile(path, site, warnings, error)) {
        m_log.append(QStringLiteral("> Site file not opened: %1: %2").arg(Native(path), error));
        m_dialogs.error(QStringLiteral("The site file %1 cannot be opened:\r\n%2")
                            .arg(Native(path), error));
        return false;
    }
    bool opened = false;
    const auto open = [&]() {
        m_filling = true;
        opened = m_session.openSite(site);
        m_filling = false;
        if (!opened)
            return;
        m_log.append(QStringLiteral("> Site file opened: ") + Native(path));
        for (const QString &w : warnings)
            m_log.append(QStringLiteral("> Site file: ") + w);
    };
    // The door stations come from the file too: an undo puts back those
    // the tables held.
    if (m_undo)
        m_undo->record(QStringLiteral("Open site file"), open, true);
    else
        open();
    if (!opened) {
        m_dialogs.error(QStringLiteral("An operation is running. Open the site file when it has "
                                       "ended."));
        return false;
    }
    setPath(path);
    m_savedSnapshot = snapshot();
    setModified(false);
    rememberRecent(path);
    if (!warnings.isEmpty())
        m_dialogs.warning(QStringLiteral("The site file %1 opened, but:\r\n%2")
                              .arg(Native(path), warnings.join(QStringLiteral("\r\n"))));
    return true;
}

bool SiteActions::save()
{
    if (m_path.isEmpty())
        return saveAs();
    return writeTo(m_path);
}

bool SiteActions::saveAs()
{
    QString suggested = QFileInfo(m_path).fileName();
    if (suggested.isEmpty()) {
        suggested = m_session.siteDetails().name.trimmed();
        // A site name is typed freely; only what a file name may hold stays.
        suggested.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral(" "));
        suggested = suggested.simplified();
        if (suggested.isEmpty())
            suggested = QStringLiteral("site");
        suggested += QLatin1Char('.') + SiteFileSuffix;
    }
    const QString path = m_dialogs.saveFileName(QStringLiteral("Save site as"), startFolder(),
                                                suggested, SiteFilter, SiteFileSuffix);
    if (path.isEmpty())
        return false;
    return writeTo(path);
}

bool SiteActions::writeTo(const QString &path)
{
    SiteFile site = m_session.currentSite();
    QString error;
    if (!WriteSiteFile(path, site, error)) {
        m_log.append(QStringLiteral("> ERROR: Site file not saved: %1: %2").arg(Native(path), error));
        m_dialogs.error(QStringLiteral("The site file %1 cannot be saved:\r\n%2\r\nThe tables are "
                                       "unchanged; save to another place.")
                            .arg(Native(path), error));
        return false;
    }
    m_log.append(QStringLiteral("> Site file saved: ") + Native(path));
    setPath(path);
    m_savedSnapshot = snapshot();
    setModified(false);
    rememberRecent(path);
    return true;
}

void SiteActions::editDetails()
{
    SiteDetailsDialog dialog(m_session.siteDetails(), m_window);
    if (dialog.exec() == QDialog::Accepted)
        m_session.setSiteDetails(dialog.details());
}

void SiteActions::restoreFromBackup()
{
    if (!m_session.idle()) {
        m_dialogs.error(QStringLiteral("An operation is running. Restore when it has ended."));
        return;
    }
    QString folder = m_settings.backupFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = startFolder();
    const QString path =
        m_dialogs.openFileName(QStringLiteral("Restore from backup"), folder, SiteFilter);
    if (path.isEmpty())
        return;
    SiteFile backup;
    QStringList warnings;
    QString error;
    if (!ReadSiteFile(path, backup, warnings, error)) {
        m_log.append(QStringLiteral("> Backup not opened: %1: %2").arg(Native(path), error));
        m_dialogs.error(QStringLiteral("The backup %1 cannot be opened:\r\n%2").arg(Native(path), error));
        return;
    }
    if (backup.withMemory().isEmpty()) {
        const QString why = QStringLiteral("%1 holds no door-station memory: it is a site file, "
                                           "not a backup. Nothing was written.")
                                .arg(Native(path));
        m_log.append(QStringLiteral("> Restore: ") + why);
        m_dialogs.error(QStringLiteral("Restore: ") + why);
        return;
    }
    m_log.append(QStringLiteral("> Restore from ") + Native(path));
    m_session.restore(backup);
}

void SiteActions::writeReport()
{
    const QString path = m_dialogs.saveFileName(QStringLiteral("Site report"), startFolder(),
                                                reportName(), QStringLiteral("PDF files (*.pdf)"),
                                                QStringLiteral("pdf"));
    if (path.isEmpty())
        return;
    const SiteFile site = m_session.currentSite();
    const ReportContext context{ProgramVersion, QDateTime::currentDateTime()};
    QString error;
    if (!WriteSiteReportPdf(site, context, path, error)) {
        m_log.append(QStringLiteral("> ERROR: Site report not saved: %1: %2").arg(Native(path), error));
        m_dialogs.error(QStringLiteral("The report %1 cannot be saved:\r\n%2").arg(Native(path), error));
        return;
    }
    m_log.append(QStringLiteral("> Site report saved: ") + Native(path));
    if (m_dialogs.askYesNo(QStringLiteral("The report is saved as %1.\r\nPrint it?").arg(Native(path))) &&
        m_printer) {
        const std::unique_ptr<QTextDocument> document = SiteReportDocument(site, context);
        m_printer(*document);
    }
}

bool SiteActions::mayDiscard()
{
    if (!m_modified || (m_path.isEmpty() && !holdsTypedData()))
        return true;
    const QString what = m_path.isEmpty()
                             ? QStringLiteral("The installation has not been saved as a site file.")
                             : QStringLiteral("The site file %1 has unsaved changes.")
                                   .arg(QFileInfo(m_path).fileName());
    switch (m_dialogs.message(Dialogs::Kind::Confirmation, what + QStringLiteral("\r\nSave it?"),
                              Dialogs::Buttons::YesNoCancel)) {
    case Dialogs::Answer::Yes:
        return save();
    case Dialogs::Answer::No:
        return true;
    default:
        return false;
    }
}

QByteArray SiteActions::snapshot() const
{
    // What a save would write, without its time and program.
    SiteFile site = m_session.currentSite();
    site.saved = QDateTime();
    site.program.clear();
    return SiteFileJson(site);
}

bool SiteActions::holdsTypedData() const
{
    const InstallationTables &tables = m_session.tables();
    if (!tables.buttonNames().isEmpty() || m_session.siteDetails() != SiteDetails())
        return true;
    const PhoneTable &phones = tables.tblPhoneSerials();
    for (int row = 0; row < phones.recordCount(); ++row) {
        if (!phones.valueAt(row, PhoneTable::SerialNoRead1).isNull() ||
            !phones.valueAt(row, PhoneTable::SerialNoRead2).isNull())
            return true;
    }
    return false;
}

void SiteActions::setPath(const QString &path)
{
    m_path = QFileInfo(path).absoluteFilePath();
    updateTitle();
}

void SiteActions::setModified(bool modified)
{
    if (m_modified == modified)
        return;
    m_modified = modified;
    updateTitle();
}

void SiteActions::updateTitle()
{
    // "[*]" is where the window shows its unsaved-changes mark.
    m_window->setWindowTitle(m_path.isEmpty()
                                 ? BaseTitle + QStringLiteral("[*]")
                                 : QFileInfo(m_path).fileName() + QStringLiteral("[*] - ") +
                                       BaseTitle);
    m_window->setWindowModified(m_modified && (!m_path.isEmpty() || holdsTypedData()));
}

void SiteActions::rememberRecent(const QString &path)
{
    const QString full = QFileInfo(path).absoluteFilePath();
    m_recent.removeAll(full);
    m_recent.prepend(full);
    while (m_recent.size() > RecentCount)
        m_recent.removeLast();
    fillRecentMenu();
    // The first exit writes the settings file; until then it is left alone.
    if (!m_settings.path().isEmpty() && QFileInfo::exists(m_settings.path()))
        saveRecentFiles();
}

void SiteActions::saveRecentFiles()
{
    if (m_settings.path().isEmpty())
        return;
    QString error;
    if (!SaveRecentSites(m_settings.path(), m_recent, RecentCount, &error))
        m_log.append(QStringLiteral("> Error: ") + error);
}

void SiteActions::fillRecentMenu()
{
    if (!RecentSites1)
        return;
    RecentSites1->clear();
    int n = 0;
    for (const QString &path : m_recent) {
        ++n;
        QAction *a = RecentSites1->addAction(
            QStringLiteral("&%1 %2").arg(n).arg(Native(path)));
        connect(a, &QAction::triggered, this, [this, path]() {
            if (mayDiscard())
                openFile(path);
        });
    }
    RecentSites1->setEnabled(!m_recent.isEmpty());
}

QString SiteActions::startFolder() const
{
    if (!m_path.isEmpty())
        return QFileInfo(m_path).absolutePath();
    if (!m_recent.isEmpty())
        return QFileInfo(m_recent.constFirst()).absolutePath();
    return m_settings.txtFilePath();
}

QString SiteActions::reportName() const
{
    const QString base = m_path.isEmpty() ? QStringLiteral("site") : QFileInfo(m_path).completeBaseName();
    return base + QStringLiteral(" report.pdf");
}
