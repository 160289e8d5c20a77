#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class BusSession;
class Dialogs;
class OperationLog;
class PhoneUndo;
class QAction;
class QMenu;
class QTextDocument;
class QWidget;
class SettingsInEffect;

// The window's site-file commands: open, save, the recent files, the site
// details, restore from a backup and the report for the customer. It keeps
// the window title on the open file and its unsaved-changes mark.
class SiteActions : public QObject
{
    Q_OBJECT
public:
    SiteActions(QWidget *window, BusSession &session, Dialogs &dialogs, OperationLog &log,
                SettingsInEffect &settings);

    // Puts the commands at the top of `menu`.
    void addTo(QMenu *menu);
    // Makes opening a site file one step of `undo`.
    void setUndo(PhoneUndo *undo) { m_undo = undo; }

    bool openFile(const QString &path);
    bool save();
    bool saveAs();
    void editDetails();
    void restoreFromBackup();
    void writeReport();

    // Before the installation is replaced or the window closes: asks to save
    // unsaved changes. False when the technician cancels.
    bool mayDiscard();

    const QString &path() const { return m_path; }
    bool modified() const { return m_modified; }
    QStringList recentFiles() const { return m_recent; }
    // Writes the recent files into the settings file (the window calls it
    // once the settings file exists).
    void saveRecentFiles();

    // Prints the report; the program's own shows the system's print dialog.
    using Printer = std::function<void(QTextDocument &document)>;
    void setPrinter(Printer printer) { m_printer = std::move(printer); }

    static constexpr int RecentCount = 6;
    static const QString BaseTitle;

    QAction *OpenSite1 = nullptr;
    QAction *SaveSite1 = nullptr;
    QAction *SaveSiteAs1 = nullptr;
    QMenu *RecentSites1 = nullptr;
    QAction *SiteDetails1 = nullptr;
    QAction *RestoreBackup1 = nullptr;
    QAction *SiteReport1 = nullptr;

private:
    bool writeTo(const QString &path);
    void setPath(const QString &path);
    void setModified(bool modified);
    void updateTitle();
    void rememberRecent(const QString &path);
    void fillRecentMenu();
    // Something a technician typed would be lost with the tables.
    bool holdsTypedData() const;
    QByteArray snapshot() const;
    QString startFolder() const;
    QString reportName() const;

    QWidget *m_window;
    BusSession &m_session;
    Dialogs &m_dialogs;
    OperationLog &m_log;
    SettingsInEffect &m_settings;
    QString m_path;
    bool m_modified = false;
    // While the tables are filled from a file, their changes are not edits.
    bool m_filling = false;
    QStringList m_recent;
    QByteArray m_savedSnapshot;
    Printer m_printer;
    PhoneUndo *m_undo = nullptr;
};
