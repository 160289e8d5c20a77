#include "ui/mainwindow.h"

#include "ui/aboutbox.h"
#include "ui/actionprogress.h"
#include "ui/busportwatch.h"
#include "ui/columnfit.h"
#include "ui/splittermemory.h"
#include "ui/windowkeys.h"
#include "ui/paramsdialog.h"
#include "ui/settingsdialog.h"
#include "ui/siteactions.h"
#include "ui/buttontestpanel.h"
#include "ui/phoneundo.h"
#include "ui/resultbanner.h"
#include "settings/settingsstore.h"
#include "tables/seriestype.h"
#include "ui/buttonstate.h"
#include "common/dialogs.h"
#include "update/downloadthread.h"
#include "ui/elapsedtime.h"
#include "ui/filelistview.h"
#include "ui/grids.h"
#include "ui/logview.h"
#include "common/operationlog.h"
#include "common/platformservices.h"
#include "update/selfreplace.h"
#include "ui/windowplacement.h"
#include "buslink/seriallink.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <climits>
#include <memory>

namespace {

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, bool enabled)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setEnabled(enabled);
    return button;
}

// Qt shows an endless "busy" animation while minimum and maximum are both 0
// (an empty folder, a download without a length); an empty bar instead.
void setProgressMaximum(QProgressBar *bar, qint64 maximum)
{
    if (maximum > 0) {
        bar->setMaximum(int(qMin(maximum, qint64(INT_MAX))));
    } else {
        bar->setMaximum(1);
        bar->setValue(0);
    }
}

} // namespace

TForm1::TForm1(const MainWindowServices &services, QWidget *parent)
    : QMainWindow(parent), TRefreshScroll(QStringLiteral("TRefreshScroll"), services.clock, 100),
      m_log(services.log), m_dialogs(services.dialogs), m_platform(services.platform),
      m_settingsPath(services.settingsPath),
      m_programFolder(services.programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                       : services.programFolder),
      m_updatePublicKeys(services.updatePublicKeys), m_packaged(services.packaged), m_settings(services.settingsPath),
      m_session(services.log, services.clock, services.port, services.scanPort, services.dialogs,
                this),
      m_library(services.log, services.dialogs, services.platform, this)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(SiteActions::BaseTitle);
    m_session.setProgramName(QStringLiteral("Korvel ") + ProgramVersion);

    // FormCreate.
    m_session.keyNumberList().clear();
    // Before the scan's button signals reach the window: a scan that finds
    // the box clears a lost port first.
    m_portWatch = new BusPortWatch(services.port, m_session, this);
    connect(m_portWatch, &BusPortWatch::changed, this, &TForm1::UpdateBtnState);
    buildWidgets();
    // An action's time is the time its commands took on the engine's clock.
    TimeElapsed->setTimeSource([&clock = services.clock]() { return clock.nowMs(); });
    buildMenu();
    // The grids get an empty options menu: they offer no commands of their own.
    CRDBGrid1->setContextMenuPolicy(Qt::PreventContextMenu);
    CRDBGrid2->setContextMenuPolicy(Qt::PreventContextMenu);
    MyDTFmt = CreateMyDTFmt();
    ListView1->setToolTip(QStringLiteral("Dbl click to edit"));
    pgAllFiles->setCurrentIndex(0);

    // Client area 1010 x 500 at design, at least 950 x 450; as wide as the
    // screen allows, so that no column has to cut a serial.
    setMinimumSize(950, 450);
    fitColumns();
    // Before the splitters take their sizes: the banner shares the log's pane.
    buildResultBanner();
    if (auto *top = findChild<QSplitter *>(QStringLiteral("splitGrids"))) {
        m_splitters = new SplitterMemory(m_settingsPath, this);
        // Each grid as wide as its columns, the library as narrow as it was
        // designed.
        m_splitters->add(top, SettingsKeys::SplitGrids, [top]() {
            return QList<int>{top->widget(0)->sizeHint().width(),
                              top->widget(1)->sizeHint().width(), 340};
        });
        m_splitters->add(findChild<QSplitter *>(QStringLiteral("splitLog")), SettingsKeys::SplitLog);
    }
    placeAtStart();

    TRefreshScroll.setHandler([this]() {
        nudgeWidth(CRDBGrid1);
        TRefreshScroll.stop();
    });

    InstallationTables &tables = m_session.tables();
    m_session.setClearPhoneTblOption([this]() { return cbClearPhoneTbl->isChecked(); });
    // "Show warnings" and the other options are read at the moment of use.
    m_session.useSettings(m_settings);
    connect(btnOption, &QPushButton::clicked, this, [this]() {
        if (Form2)
            Form2->btnOptionClick(btnOption, m_session.tables().tblDeviceSerials());
    });
    connect(&tables, &InstallationTables::currentDeviceChanged, this, [this]() {
        // A running bus operation moves the cursor too; the states it set
        // stand, so Parameters neither starts a second one nor loses its Abort.
        if (m_session.idle())
            btnParams->setEnabled(m_session.tables().isCurrentDeviceMain());
        TRefreshScroll.start();
    });
    connect(&tables, &InstallationTables::updateBtnStateRequested, this, &TForm1::UpdateBtnState);
    // During the button test a name typed takes the room that shows
    // nothing, as the test's column does; otherwise the panes stay where the
    // technician left them.
    connect(&tables, &InstallationTables::buttonNamesChanged, this, [this]() {
        fitColumns();
        if (m_session.buttonTest().running()) {
            widenPhoneGrid();
            fitNameColumn();
        }
    });
    connect(btnClearTbl, &QPushButton::clicked, this, [this]() {
        m_phoneUndo->record(QStringLiteral("Clr table"),
                            [this]() { m_session.tables().clearPhoneTable(); });
        UpdateBtnState();
    });
    connect(btnClearData, &QPushButton::clicked, this, [this]() {
        m_phoneUndo->record(QStringLiteral("Clr data"),
                            [this]() { m_session.tables().clearPhoneData(); });
        UpdateBtnState();
    });
    connect(btnSetTestData, &QPushButton::clicked, this, [this]() {
        m_phoneUndo->record(QStringLiteral("Set test data"),
                            [this]() { m_session.tables().setTestData(); });
        UpdateBtnState();
    });
    connect(m_phoneUndo, &PhoneUndo::restored, this, &TForm1::UpdateBtnState);

    connect(&m_session, &BusSession::buttonStatesChanged, this, &TForm1::UpdateBtnState);
    connect(&m_session, &BusSession::searchRunningChanged, this, &TForm1::onSearchRunning);
    connect(btnFindMAIN, &QPushButton::clicked, this, [this]() { m_session.btnFindMAINClick(); });
    reflectMemoryStatus();
    connect(btnReadSN, &QPushButton::clicked, this, &TForm1::btnReadSNClick);
    connect(btnSendSN, &QPushButton::clicked, this, &TForm1::btnSendSNClick);
    connect(btnParams, &QPushButton::clicked, this, &TForm1::btnParamsClick);
    m_keys = new WindowKeys(this, m_session, {btnFindMAIN, btnReadSN, btnSendSN, btnParams},
                            SearchBox1);

    connect(&m_session.scan(), &InterfaceScan::portListChanged, this, &TForm1::syncPortList);
    connect(&m_session.scan(), &InterfaceScan::buttonEnabled, this, &TForm1::onScanButton);
    syncPortList();
    buildKeyPressMonitor();
    wireFileLibrary();
    UpdateBtnState();
}

void TForm1::wireFileLibrary()
{
    // The folders and options in effect, read at the moment of use.
    m_library.programmingFolder = [this]() { return m_settings.txtFilePath(); };
    m_library.testFolder = [this]() { return m_settings.txtTestFilePath(); };
    m_library.loadOnlyCurrentYear = [this]() { return m_settings.loadOnlyCurrentYear(); };
    m_library.showWarnings = [this]() { return m_settings.showWarnings(); };

    connect(&m_library, &FileLibrary::progressMaximum, this,
            [this](int maximum) { setProgressMaximum(PB, maximum); });
    connect(&m_library, &FileLibrary::progressAdvanced, this, [this](int steps) {
        if (steps == 1)
            StepProgress(PB);
        else
            PB->setValue(PB->value() + steps);
    });
    connect(&m_library, &FileLibrary::progressReset, this, [this]() { PB->setValue(0); });
    connect(&m_library, &FileLibrary::elapsedStarted, m_progress, &ActionProgress::otherStarted);
    connect(&m_library, &FileLibrary::elapsedStopped, m_progress, &ActionProgress::otherStopped);
    connect(&m_library, &FileLibrary::buttonStatesNeeded, this, &TForm1::UpdateBtnState);
    connect(&m_library, &FileLibrary::runningChanged, this,
            [this](FileListKind kind, bool running, quint64 threadId) {
                if (kind == FileListKind::Programming) {
                    LoadFilesRunning = running;
                    LoadFilesThreadId = threadId;
                } else {
                    LoadTestFilesRunning = running;
                    LoadTestFilesThreadId = threadId;
                }
            });
    connect(&m_library, &FileLibrary::loadEnded, this, [this](FileListKind kind) {
        if (kind == FileListKind::Programming)
            LoadFilesEnded();
        else
            LoadTestFilesEnded();
    });

    connect(pgAllFiles, &QTabWidget::currentChanged, this, [this](int index) {
        m_library.setActiveList(index == 1 ? FileListKind::Test : FileListKind::Programming);
    });
    for (FileListView *view : {ListView1, ListView2}) {
        connect(view, &FileListView::entryClicked, this,
                [this](int row) { m_library.listClicked(row); });
        connect(view, &FileListView::entryDoubleClicked, this,
                [this]() { m_library.btnEditTXTClick(); });
        connect(view, &FileListView::deletePressed, this,
                [this]() { m_library.btnDeleteTXTClick(); });
    }
    connect(btnNewTXT, &QPushButton::clicked, this, [this]() { m_library.btnNewTXTClick(); });
    connect(btnEditTXT, &QPushButton::clicked, this, [this]() { m_library.btnEditTXTClick(); });
    connect(btnRenameTXT, &QPushButton::clicked, this, [this]() { m_library.btnRenameTXTClick(); });
    connect(btnDeleteTXT, &QPushButton::clicked, this, [this]() { m_library.btnDeleteTXTClick(); });
    connect(btnImport, &QPushButton::clicked, this, &TForm1::btnImportClick);
    connect(btnExport, &QPushButton::clicked, this, &TForm1::btnExportClick);

    // The search box: Enter or its search button runs one search step.
    QAction *search = SearchBox1->addAction(
        style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    search->setToolTip(QStringLiteral("Search"));
    auto invoke = [this]() { m_library.SearchBox1InvokeSearch(SearchBox1->text()); };
    connect(SearchBox1, &QLineEdit::returnPressed, this, invoke);
    connect(search, &QAction::triggered, this, invoke);
    auto *digitsOnly =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), SearchBox1);
    connect(cbSearchField, qOverload<int>(&QComboBox::activated), this, [this, digitsOnly](int i) {
        const SearchField field = SearchField(qBound(0, i, 2));
        m_library.cbSearchFieldSelect(field);
        QToolTip::hideText();
        SearchBox1->setToolTip(field == SearchField::DateTime ? DateSearchHint() : QString());
        if (field == SearchField::PhoneSN) {
            SearchBox1->setValidator(digitsOnly);
            // Text typed for another field may not fit the digits-only rule.
            if (!SearchBox1->hasAcceptableInput())
                SearchBox1->clear();
        } else {
            SearchBox1->setValidator(nullptr);
        }
    });
}

void TForm1::btnImportClick()
{
    m_phoneUndo->record(QStringLiteral("Import"),
                        [this]() { m_library.btnImportClick(m_session.tables()); });
}

void TForm1::btnExportClick()
{
    m_library.btnExportClick(m_session.tables().tblPhoneSerials());
}

TForm1::~TForm1()
{
    // The grids' models read the tables, which are gone by the time QWidget
    // hides the children: hide them while the tables are still there.
    hide();
}

void TForm1::buildWidgets()
{
    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(4, 4, 4, 0);

    // Splitters between the device grid, the phone grid, the library and
    // the log; the settings file remembers where the technician put them.
    auto *splitLog = new QSplitter(Qt::Vertical, central);
    splitLog->setObjectName(QStringLiteral("splitLog"));
    splitLog->setChildrenCollapsible(false);
    outer->addWidget(splitLog);
    auto *top = new QSplitter(Qt::Horizontal, splitLog);
    top->setObjectName(QStringLiteral("splitGrids"));
    top->setChildrenCollapsible(false);

    // Door stations: port, scan, search, the device grid.
    auto *devices = new QGroupBox(QStringLiteral("Devices"), central);
    auto *devLayout = new QVBoxLayout(devices);
    // Narrow margins leave the grids' columns the room on a laptop screen.
    devLayout->setContentsMargins(4, 4, 4, 4);
    auto *portRow = new QHBoxLayout;
    portRow->addWidget(new QLabel(QStringLiteral("COM:"), devices));
    cbPort = new PortComboBox(devices);
    cbPort->setObjectName(QStringLiteral("cbPort"));
    cbPort->setEditable(false);
    cbPort->setMinimumWidth(80);
    portRow->addWidget(cbPort);
    btnScanPort = makeButton(devices, "btnScanPort", QStringLiteral("Scan Port"), true);
    btnFindMAIN = makeButton(devices, "btnFindMAIN", QStringLiteral("Find devices"), false);
    portRow->addWidget(btnScanPort);
    portRow->addWidget(btnFindMAIN);
    portRow->addStretch();
    devLayout->addLayout(portRow);
    CRDBGrid2 = new DeviceGrid(m_session.tables(), m_dialogs, devices);
    CRDBGrid2->setObjectName(QStringLiteral("CRDBGrid2"));
    devLayout->addWidget(CRDBGrid2);
    auto *devButtons = new QHBoxLayout;
    btnParams = makeButton(devices, "btnParams", QStringLiteral("Parameters"), false);
    btnOption = makeButton(devices, "btnOption", QStringLiteral("+"), false);
    btnOption->setMaximumWidth(30);
    cbClearPhoneTbl = new QCheckBox(QStringLiteral("on find device clear table"), devices);
    cbClearPhoneTbl->setObjectName(QStringLiteral("cbClearPhoneTbl"));
    cbClearPhoneTbl->setToolTip(QStringLiteral("usefull when you have multiple entrances"));
    cbClearPhoneTbl->setChecked(true);
    devButtons->addWidget(btnParams);
    devButtons->addWidget(btnOption);
    devButtons->addStretch();
    devLayout->addLayout(devButtons);
    devLayout->addWidget(cbClearPhoneTbl);
    top->addWidget(devices);

    // Phone serials of every call button.
    auto *phones = new QGroupBox(QStringLiteral("Phone serials"), central);
    auto *phoneLayout = new QVBoxLayout(phones);
    phoneLayout->setContentsMargins(4, 4, 4, 4);
    CRDBGrid1 = new PhoneGrid(m_session.tables(), m_dialogs, phones);
    CRDBGrid1->setObjectName(QStringLiteral("CRDBGrid1"));
    CRDBGrid1->viewport()->installEventFilter(this);
    phoneLayout->addWidget(CRDBGrid1);
    auto *phoneButtons1 = new QHBoxLayout;
    btnReadSN = makeButton(phones, "btnReadSN", QStringLiteral("Read serials"), false);
    btnSendSN = makeButton(phones, "btnSendSN", QStringLiteral("Send serials"), false);
    phoneButtons1->addWidget(btnReadSN);
    phoneButtons1->addWidget(btnSendSN);
    phoneLayout->addLayout(phoneButtons1);
    auto *phoneButtons2 = new QHBoxLayout;
    btnClearTbl = makeButton(phones, "btnClearTbl", QStringLiteral("Clr table"), true);
    btnClearData = makeButton(phones, "btnClearData", QStringLiteral("Clr data"), true);
    btnSetTestData = makeButton(phones, "btnSetTestData", QStringLiteral("Set test data"), true);
    btnSetTestData->setToolTip(QStringLiteral("Click twice to populate SN2 column!"));
    phoneButtons2->addWidget(btnClearTbl);
    phoneButtons2->addWidget(btnClearData);
    phoneButtons2->addWidget(btnSetTestData);
    phoneLayout->addLayout(phoneButtons2);
    top->addWidget(phones);

    // Import and export between the phone table and the file library, at
    // the library's side.
    auto *library = new QWidget(top);
    auto *libraryLayout = new QHBoxLayout(library);
    libraryLayout->setContentsMargins(0, 0, 0, 0);
    auto *transfer = new QVBoxLayout;
    transfer->addStretch();
    btnImport = makeButton(library, "btnImport", QStringLiteral("<= Import"), false);
    btnExport = makeButton(library, "btnExport", QStringLiteral("Export =>"), false);
    transfer->addWidget(btnImport);
    transfer->addWidget(btnExport);
    transfer->addStretch();
    libraryLayout->addLayout(transfer);

    // The file library.
    auto *files = new QWidget(library);
    auto *fileLayout = new QVBoxLayout(files);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    SearchBox1 = new QLineEdit(files);
    SearchBox1->setObjectName(QStringLiteral("SearchBox1"));
    SearchBox1->setPlaceholderText(QStringLiteral("Search"));
    SearchBox1->setClearButtonEnabled(true);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(SearchBox1, 1);
    searchRow->addWidget(new QLabel(QStringLiteral("by field:"), files));
    cbSearchField = new QComboBox(files);
    cbSearchField->setObjectName(QStringLiteral("cbSearchField"));
    cbSearchField->addItems(SearchFieldCaptions());
    cbSearchField->setCurrentIndex(0);
    searchRow->addWidget(cbSearchField);
    fileLayout->addLayout(searchRow);
    pgAllFiles = new QTabWidget(files);
    pgAllFiles->setObjectName(QStringLiteral("pgAllFiles"));
    ListView1 = new FileListView(m_library.list(FileListKind::Programming), pgAllFiles);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView2 = new FileListView(m_library.list(FileListKind::Test), pgAllFiles);
    ListView2->setObjectName(QStringLiteral("ListView2"));
    ListView2->setToolTip(QStringLiteral("Dbl click to open"));
    pgAllFiles->addTab(ListView1, QStringLiteral("Files for programming"));
    pgAllFiles->addTab(ListView2, QStringLiteral("Files for testing"));
    fileLayout->addWidget(pgAllFiles);
    auto *fileButtons = new QHBoxLayout;
    btnNewTXT = makeButton(files, "btnNewTXT", QStringLiteral("New"), true);
    btnEditTXT = makeButton(files, "btnEditTXT", QStringLiteral("Edit"), false);
    btnRenameTXT = makeButton(files, "btnRenameTXT", QStringLiteral("Rename"), false);
    btnDeleteTXT = makeButton(files, "btnDeleteTXT", QStringLiteral("Delete"), false);
    fileButtons->addWidget(btnNewTXT);
    fileButtons->addWidget(btnEditTXT);
    fileButtons->addWidget(btnRenameTXT);
    fileButtons->addWidget(btnDeleteTXT);
    fileLayout->addLayout(fileButtons);
    libraryLayout->addWidget(files, 1);
    top->addWidget(library);
    // Room beyond what each pane asks for goes to the phone grid: the
    // device grid's columns are all in sight at their own width.
    top->setStretchFactor(0, 0);
    top->setStretchFactor(1, 1);
    top->setStretchFactor(2, 0);

    Memo1 = new LogView(splitLog);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->attach(m_log);
    splitLog->addWidget(top);
    splitLog->addWidget(Memo1);
    splitLog->setStretchFactor(0, 2);
    splitLog->setStretchFactor(1, 1);

    // Status bar: "Completed:", the progress bar, the elapsed time.
    SB = new QStatusBar(this);
    SB->setObjectName(QStringLiteral("SB"));
    SB->setSizeGripEnabled(false);
    setStatusBar(SB);
    sbCompleted = new QLabel(QStringLiteral("Completed:"), SB);
    sbCompleted->setFixedWidth(65);
    PB = new QProgressBar(SB);
    PB->setObjectName(QStringLiteral("PB"));
    PB->setTextVisible(false);
    PB->setFixedWidth(880);
    TimeElapsed = new ElapsedTimeDisplay(SB);
    TimeElapsed->setObjectName(QStringLiteral("TimeElapsed"));
    TimeElapsed->setFixedWidth(50);
    // The panels keep their classic widths; a smaller font keeps the texts whole.
    QFont panelFont = SB->font();
    panelFont.setPointSizeF(panelFont.pointSizeF() * 0.8);
    sbCompleted->setFont(panelFont);
    TimeElapsed->setFont(panelFont);
    SB->addWidget(sbCompleted);
    SB->addWidget(PB);
    SB->addWidget(TimeElapsed);
    m_progress = new ActionProgress(m_session, PB, TimeElapsed, this);

    connect(cbPort, &PortComboBox::droppingDown, this, [this]() { m_session.scan().cbPortDropDown(); });
    connect(cbPort, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        m_session.scan().cbPortSelect(index);
        // The Ready part of the button rule follows the shown entry.
        UpdateBtnState();
    });
    connect(btnScanPort, &QPushButton::clicked, this, [this]() { m_session.btnScanPortClick(); });
}

void TForm1::buildMenu()
{
    QMenu *functions = menuBar()->addMenu(QStringLiteral("&Functions"));
    auto add = [functions](const char *name, const QString &caption) {
        QAction *action = functions->addAction(caption);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    // The "&" marks each item's accelerator; the captions read as before.
    Settings1 = add("Settings1", QStringLiteral("Se&ttings"));
    Checkfornewversion1 = add("Checkfornewversion1", QStringLiteral("Check for new &version"));
    Refreshfilelist1 = add("Refreshfilelist1", QStringLiteral("Re&fresh file list"));
    Refreshtestfilelist1 = add("Refreshtestfilelist1", QStringLiteral("Refresh t&est file list"));
    Showscrollbar1 = add("Showscrollbar1", QStringLiteral("Show scro&llbar"));
    functions->addSeparator();
    Exit1 = add("Exit1", QStringLiteral("E&xit"));
    m_siteActions = new SiteActions(this, m_session, m_dialogs, m_log, m_settings);
    m_siteActions->addTo(functions);
    m_phoneUndo = new PhoneUndo(m_session, m_log, this);
    m_phoneUndo->addMenuTo(menuBar());
    m_siteActions->setUndo(m_phoneUndo);
    About1 = menuBar()->addAction(QStringLiteral("&About"));
    About1->setObjectName(QStringLiteral("About1"));

    connect(Settings1, &QAction::triggered, this, [this]() {
        if (Form3)
            Form3->exec();
    });
    connect(Checkfornewversion1, &QAction::triggered, this, &TForm1::Checkfornewversion1Click);
    connect(Refreshfilelist1, &QAction::triggered, this, &TForm1::RefreshTxtFileList);
    connect(Refreshtestfilelist1, &QAction::triggered, this, &TForm1::RefreshTxtTestFileList);
    connect(Showscrollbar1, &QAction::triggered, this, [this]() {
        nudgeWidth(CRDBGrid1);
        nudgeWidth(CRDBGrid2);
    });
    connect(Exit1, &QAction::triggered, this, &QWidget::close);
    connect(About1, &QAction::triggered, this, [this]() {
        if (Form4)
            Form4->exec();
    });
}

void TForm1::nudgeWidth(QWidget *widget)
{
    // One pixel wider and back makes the grid lay out its scroll bar anew.
    widget->resize(widget->width() + 1, widget->height());
    widget->resize(widget->width() - 1, widget->height());
}

void TForm1::fitColumns()
{
    // Every serial whole, up to the largest one, and every series text.
    const ColumnContent serial{{LargestSerialText}};
    FitColumns(*CRDBGrid2,
               {{DeviceTableModel::ColSerialNo, serial},
                {DeviceTableModel::ColType, {{QStringLiteral("MAIN"), QStringLiteral("EXT")}}},
                {DeviceTableModel::ColActive, {{}, true}},
                {DeviceTableModel::ColOrder, {{QStringLiteral("5")}, false, true}},
                {DeviceTableModel::ColKeyNo, {{QStringLiteral("26")}, false, true}},
                {DeviceTableModel::ColVideo, {{}, true}},
                {DeviceTableModel::ColSeries, {SeriesChoices() << WidestSeriesText, false, true}}});
    FitColumns(*CRDBGrid1, {{PhoneTableModel::ColButton, {{QStringLiteral("999")}}},
                            {PhoneTableModel::ColPhoneSN1, serial},
                            {PhoneTableModel::ColPhoneSN2, serial},
                            {PhoneTableModel::ColDoorStation, serial},
                            {PhoneTableModel::ColTested, {{}, true}}});
    fitNameColumn();
}

int TForm1::nameColumnWidth(bool withinRoom) const
{
    // Names as typed, up to a bound; just the caption while there are none.
    // Within the room the other columns leave, the door station column stays
    // in sight and a longer name is cut short, whole in its tooltip.
    // On a laptop screen with the button test's column the room can be
    // small: the caption's width of a name still tells the flats apart.
    const QStringList names = m_session.tables().buttonNames().values();
    int maximum = 240;
    if (withinRoom) {
        const QHeaderView *header = CRDBGrid1->horizontalHeader();
        int others = 0;
        for (int c = 0; c < header->count(); ++c) {
            if (c != PhoneTableModel::ColName && !header->isSectionHidden(c))
                others += header->sectionSize(c);
        }
        maximum = qBound(header->sectionSizeHint(PhoneTableModel::ColName),
                         CRDBGrid1->viewport()->width() - others, maximum);
    }
    return FittedColumnWidth(*CRDBGrid1, PhoneTableModel::ColName,
                             {names, false, false, names.isEmpty() ? 0 : qMin(80, maximum),
                              maximum});
}

void TForm1::fitNameColumn()
{
    const int width = nameColumnWidth(true);
    if (CRDBGrid1->columnWidth(PhoneTableModel::ColName) != width)
        CRDBGrid1->setColumnWidth(PhoneTableModel::ColName, width);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && CRDBGrid1 && watched == CRDBGrid1->viewport())
        fitNameColumn();
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::syncPortList()
{
    const QSignalBlocker blocker(cbPort);
    const InterfaceScan &scan = m_session.scan();
    if (cbPort->count() != scan.entries().size() || [this, &scan]() {
            for (int i = 0; i < cbPort->count(); ++i) {
                if (cbPort->itemText(i) != scan.entries().at(i))
                    return true;
            }
            return false;
        }()) {
        cbPort->clear();
        cbPort->addItems(scan.entries());
    }
    cbPort->setCurrentIndex(scan.currentIndex());
}

void TForm1::onScanButton(InterfaceScan::Button button, bool enabled)
{
    // A bus held by an operation keeps them off; its end sets them again.
    if (!m_session.idle())
        return;
    switch (button) {
    case InterfaceScan::Button::ScanPort:
        btnScanPort->setEnabled(enabled);
        // A scan closes the bus port: nothing may go out on it meanwhile.
        // Its result line brings the full rule back.
        if (!enabled) {
            for (QPushButton *button : {btnReadSN, btnSendSN, btnParams}) {
                button->setEnabled(false);
                button->setToolTip(ButtonReason::PortNotOpen);
            }
        }
        break;
    case InterfaceScan::Button::FindDevices:
        btnFindMAIN->setEnabled(enabled);
        break;
    case InterfaceScan::Button::SendSerials:
        btnSendSN->setEnabled(enabled);
        break;
    }
}

QList<EngineTimer *> TForm1::engineTimers()
{
    return m_session.timers();
}

void TForm1::onSearchRunning(bool)
{
    // Another bus operation must not start under a running search.
    UpdateBtnState();
}

void TForm1::btnReadSNClick()
{
    m_session.btnReadSNClick();
}

void TForm1::btnSendSNClick()
{
    m_session.btnSendSNClick();
}

void TForm1::btnParamsClick()
{
    m_session.btnParamsClick();
}

QPushButton *TForm1::operationButton(BusOperation operation) const
{
    switch (operation) {
    case BusOperation::ReadSerials:
        return btnReadSN;
    case BusOperation::SendSerials:
        return btnSendSN;
    case BusOperation::ReadParams:
        return btnParams;
    default:
        return nullptr;
    }
}

void TForm1::reflectMemoryStatus()
{
    // The engine keeps captions, progress and elapsed time; the window shows them.
    OperationStatus &status = m_session.status();
    connect(&status, &OperationStatus::captionChanged, this,
            [this](BusOperation operation, const QString &caption) {
                if (QPushButton *button = operationButton(operation))
                    button->setText(caption);
            });
    connect(&status, &OperationStatus::progressChanged, this, [this](int position, int maximum) {
        PB->setMaximum(qMax(1, maximum));
        PB->setValue(qBound(0, position, PB->maximum()));
    });
    // The elapsed time is the action's, not each operation's: ActionProgress
    // keeps it from the first command to the result line.
}

void TForm1::UpdateBtnState()
{
    ButtonInputs in;
    const InstallationTables &tables = m_session.tables();
    in.deviceRows = tables.tblDeviceSerials().recordCount();
    in.portText = m_session.scan().currentText();
    in.currentDeviceIsMain = tables.isCurrentDeviceMain();
    in.phoneRows = tables.tblPhoneSerials().recordCount();
    in.programmingFiles = ListView1->count();
    in.testFiles = ListView2->count();
    in.busPortOpen = m_portWatch->open();
    in.busPortLost = m_portWatch->lost();
    in.interfaceFound = m_session.scan().interfaceFound();
    in.scanRunning = m_session.scan().scanning();
    // While anything holds the bus (a search, an operation, its drain or its
    // reset) only the running operation's Abort can be pressed.
    const bool busBusy = !m_session.idle();
    const OperationStatus &status = m_session.status();
    in.busBusy = busBusy;
    in.abortReadSN = status.showsAbort(BusOperation::ReadSerials);
    in.abortSendSN = status.showsAbort(BusOperation::SendSerials);
    in.abortParams = status.showsAbort(BusOperation::ReadParams);
    const ButtonStates s = ComputeButtonStates(in);
    if (busBusy != m_busBusyShown) {
        m_busBusyShown = busBusy;
        btnScanPort->setEnabled(!busBusy);
    }
    m_progress->busChanged(busBusy);
    // A disabled bus button says why; an offered one names its key.
    const auto show = [](QPushButton *button, bool enabled, const QString &why,
                         const QAction *key) {
        button->setEnabled(enabled);
        button->setToolTip(!enabled ? why
                                    : WindowKeys::hint(button->text() == QLatin1String(
                                                                             OperationStatus::AbortCaption)
                                                           ? QKeySequence(Qt::Key_Escape)
                                                           : key->shortcut()));
    };
    show(btnFindMAIN, s.findDevices, s.findDevicesWhy, m_keys->FindDevicesKey);
    show(btnReadSN, s.readSN, s.readSNWhy, m_keys->ReadSerialsKey);
    show(btnSendSN, s.sendSN, s.sendSNWhy, m_keys->SendSerialsKey);
    show(btnParams, s.params, s.paramsWhy, m_keys->ParametersKey);
    m_keys->update();
    btnImport->setEnabled(s.import);
    btnOption->setEnabled(s.option);
    btnExport->setEnabled(s.exportList);
    btnEditTXT->setEnabled(s.editTXT);
    btnRenameTXT->setEnabled(s.renameTXT);
    btnDeleteTXT->setEnabled(s.deleteTXT);
}

void TForm1::StepProgress(QProgressBar *bar)
{
    // Three moves make the bar repaint at once instead of animating.
    bar->setValue(bar->value() + 1);
    bar->setValue(bar->value() - 1);
    bar->setValue(bar->value() + 1);
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        // Now the window manager's real frame is known, not only estimated.
        placeAtStart();
        FormShow();
    }
}

void TForm1::setDialogs(TForm3 *settings, TForm2 *params, TForm4 *about)
{
    Form3 = settings;
    Form2 = params;
    Form4 = about;
    if (Form2) {
        Form2->setStartParamWrite([this](const QString &block) { m_session.writeParams(block); });
        Form2->setStartInitMemory([this]() { m_session.initMemory(); });
        m_session.setParamsDialog([this]() { return Form2 && Form2->FillParamsDialog(); },
                                 [this]() {
                                     if (Form2)
                                         Form2->exec();
                                 });
    }
    if (Form3) {
        Form3->setTimers(engineTimers());
        Form3->RefreshTxtFileList = [this]() { RefreshTxtFileList(); };
        Form3->RefreshTxtTestFileList = [this]() { RefreshTxtTestFileList(); };
    }
}

void TForm1::FormShow()
{
    // The settings file, into the settings in effect and the engine's timers.
    if (Form3) {
        Form3->LoadSettings();
    } else {
        m_settings.load();
        m_settings.applyTimeOuts(TimeOutOccasion::Startup, engineTimers());
    }
    const QString speed = TimingModeLine(m_settings.values().timeOutProtokol);
    if (!speed.isEmpty())
        m_log.append(speed);
    m_session.scan().cbPortDropDown();
    RefreshTxtFileList();
}

void TForm1::RefreshTxtFileList()
{
    m_library.refresh(FileListKind::Programming);
}

void TForm1::RefreshTxtTestFileList()
{
    m_library.refresh(FileListKind::Test);
}

void TForm1::Checkfornewversion1Click()
{
    if (DownloadRunning)
        return;
    if (m_packaged) {
        m_log.append(QStringLiteral("> Updates come with the package."));
        if (StartupChain) {
            StartupChain = false;
            if (!m_session.scan().chosenPort().offline)
                m_session.btnScanPortClick();
        }
        return;
    }
    DownloadRunning = true;
    NewVersionLaunched = false;
    // A left-over of an earlier check.
    DeleteIfExists(DownloadedFilePath(m_programFolder));
    m_progress->otherStarted();
    // Without a total the bar stays empty, whatever arrives.
    auto total = std::make_shared<qint64>(0);
    auto *thread = new TMyDownloadThread(
        CurrentUpdateSettings(m_settingsPath, m_programFolder, m_updatePublicKeys), m_platform,
        this, [this](const QString &line) { m_log.append(line); },
        [this, total](qint64 max) {
            *total = max;
            setProgressMaximum(PB, max);
        },
        [this, total](qint64 position) {
            PB->setValue(*total > 0 ? int(qMin(position, qint64(PB->maximum()))) : 0);
        });
    connect(thread, &QThread::finished, this, [this, thread]() {
        thread->wait();
        NewVersionLaunched = thread->newVersionLaunched();
        thread->deleteLater();
        ReportDownloadThreadTerminated();
    });
    MyDownloadThread = thread;
    thread->startWithId();
    DownloadThreadId = thread->osThreadId();
}

void TForm1::LoadFilesEnded()
{
    if (StartupChain)
        RefreshTxtTestFileList();
    else
        UpdateBtnState();
}

void TForm1::LoadTestFilesEnded()
{
    UpdateBtnState();
    if (StartupChain)
        Checkfornewversion1Click();
}

void TForm1::ReportDownloadThreadTerminated()
{
    m_log.append(QStringLiteral("> Download completed. [th%1]").arg(DownloadThreadId));
    DownloadRunning = false;
    m_progress->otherStopped();
    if (!StartupChain)
        return;
    StartupChain = false;
    if (NewVersionLaunched) {
        // An open modal dialog (settings, About) would keep the old program,
        // and its file, alive: the new copy could not replace it. Typed but
        // unsaved settings are dropped, as the program ends anyway.
        for (int attempt = 0; attempt < 16; ++attempt) {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                break;
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->done(QDialog::Rejected);
            else
                modal->close();
        }
        close();
    } else if (!m_session.scan().chosenPort().offline) {
        m_session.btnScanPortClick();
    }
}

bool TForm1::FormClose()
{
    auto refuse = [this](quint64 threadId) {
        m_log.append(QStringLiteral("> Operation running! [th%1]").arg(threadId));
        return false;
    };
    if (LoadFilesRunning)
        return refuse(LoadFilesThreadId);
    if (LoadTestFilesRunning)
        return refuse(LoadTestFilesThreadId);
    if (DownloadRunning)
        return refuse(DownloadThreadId);
    if (!m_siteActions->mayDiscard())
        return false;
    // The first exit writes the settings file with the values in effect.
    if (!m_settingsPath.isEmpty() && !QFileInfo::exists(m_settingsPath)) {
        if (Form3)
            Form3->SaveSettings(false);
        else
            m_settings.save(engineTimers());
        m_siteActions->saveRecentFiles();
    }
    QString error;
    if (m_splitters && !m_splitters->save(&error))
        m_log.append(QStringLiteral("> Error: ") + error);
    m_session.keyNumberList().clear();
    return true;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

void TForm1::FormResize()
{
    PB->setFixedWidth(qMax(0, SB->width() - 130));
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TForm1::sizeMove()
{
    if (!isMaximized())
        return;
    const WindowPlacement place =
        MaximizedPlacement(workArea(), currentFrameMargins(), minimumSize(), maximumSize());
    resize(place.client);
    move(place.framePos);
}

QRect TForm1::workArea() const
{
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QMargins TForm1::currentFrameMargins() const
{
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    if (frame != client) {
        return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                        frame.right() - client.right(), frame.bottom() - client.bottom());
    }
    // Not decorated yet: a title bar and borders as the style draws them.
    const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    return QMargins(border, title + border, border, border);
}

void TForm1::placeAtStart()
{
    // Client area 1010 x 500 at design, below the menu bar. move() places
    // the frame; the title bar must stay on the screen.
    // Wider than designed when the grids' columns need it and the screen has room.
    const int wanted = qMax(1010, centralWidget()->sizeHint().width());
    const WindowPlacement place = StartPlacement(workArea(), currentFrameMargins(),
                                                 QSize(wanted, 500 + menuBar()->sizeHint().height()),
                                                 minimumSize(), maximumSize());
    resize(place.client);
    move(place.framePos);
}

void TForm1::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        QTimer::singleShot(0, this, &TForm1::sizeMove);
}

// --- Key-press monitor ---

void TForm1::buildKeyPressMonitor()
{
    // Under the phone grid's buttons: the grid is what follows the presses.
    QWidget *phones = CRDBGrid1->parentWidget();
    cbDebugMode = new QCheckBox(QStringLiteral("Detect double key press"), phones);
    cbDebugMode->setObjectName(QStringLiteral("cbDebugMode"));
    auto *row = new QHBoxLayout;
    row->addWidget(cbDebugMode);
    if (auto *phoneLayout = qobject_cast<QBoxLayout *>(phones->layout()))
        phoneLayout->addLayout(row);
    // Any switch-off counts, by the technician or by code.
    connect(cbDebugMode, &QCheckBox::toggled, this, &TForm1::cbDebugModeClick);
    m_buttonTest = new ButtonTestPanel(m_session.buttonTest(), CRDBGrid1, row, this);
    row->addStretch();
    // The "Tested" column comes with the test: the phone grid takes the room
    // it needs from the library, so the ticks are in sight at the door.
    connect(&m_session.buttonTest(), &ButtonTest::changed, this, [this]() {
        if (m_session.buttonTest().running())
            QTimer::singleShot(0, this, [this]() {
                // Hidden until now, the column had no caption to fit.
                fitColumns();
                widenPhoneGrid();
                fitNameColumn();
            });
    });
}

void TForm1::widenPhoneGrid()
{
    auto *top = findChild<QSplitter *>(QStringLiteral("splitGrids"));
    if (!top || top->count() < 3)
        return;
    // What the columns need with the names at their own width.
    int lack = CRDBGrid1->horizontalHeader()->length() -
               CRDBGrid1->columnWidth(PhoneTableModel::ColName) + nameColumnWidth(false) -
               CRDBGrid1->viewport()->width();
    if (lack <= 0)
        return;
    // Only room that shows nothing: the device grid's beyond its columns,
    // the library's beyond its smallest size.
    QList<int> sizes = top->sizes();
    const int spares[] = {
        qMax(0, CRDBGrid2->viewport()->width() - CRDBGrid2->horizontalHeader()->length()),
        0, qMax(0, sizes.at(2) - top->widget(2)->minimumSizeHint().width())};
    for (const int pane : {2, 0}) {
        const int take = qMin(lack, spares[pane]);
        sizes[pane] -= take;
        sizes[1] += take;
        lack -= take;
    }
    top->setSizes(sizes);
}

void TForm1::buildResultBanner()
{
    if (auto *splitter = qobject_cast<QSplitter *>(Memo1->parentWidget())) {
        // The banner belongs to the log's pane, so the splitter keeps its
        // panes and the banner moves with the log.
        const int index = splitter->indexOf(Memo1);
        auto *pane = new QWidget;
        pane->setObjectName(QStringLiteral("logPane"));
        auto *column = new QVBoxLayout(pane);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        splitter->replaceWidget(index, pane);
        ResultBanner1 = new ResultBanner(pane);
        column->addWidget(ResultBanner1);
        column->addWidget(Memo1, 1);
    } else {
        ResultBanner1 = new ResultBanner(Memo1->parentWidget());
        if (auto *layout = qobject_cast<QBoxLayout *>(Memo1->parentWidget()->layout()))
            layout->insertWidget(qMax(0, layout->indexOf(Memo1)), ResultBanner1);
    }
    connect(&m_session, &BusSession::actionStarted, ResultBanner1, &ResultBanner::clearResult);
    connect(&m_session, &BusSession::actionFinished, ResultBanner1, &ResultBanner::showResult);
}

void TForm1::cbDebugModeClick()
{
    m_session.setDetectDoubleKeyPress(cbDebugMode->isChecked());
}

// --- end of key-press monitor ---
