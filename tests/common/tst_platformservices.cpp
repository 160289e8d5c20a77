#include "common/platformservices.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

bool writeFile(const QString &path, const QByteArray &content, bool executable = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    return !executable ||
           file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

volatile std::sig_atomic_t s_interrupts = 0;

bool takeInterrupt()
{
    ++s_interrupts;
    return true;
}

bool leaveInterrupt()
{
    ++s_interrupts;
    return false;
}

} // namespace

class TestPlatformServices : public QObject
{
    Q_OBJECT
private slots:
    void moveFileNoReplace_data();
    void moveFileNoReplace();
    void deleteFile_data();
    void deleteFile();
    void findEditors_data();
    void findEditors();
    void isTerminal_data();
    void isTerminal();
    void interrupt_data();
    void interrupt();
};

void TestPlatformServices::moveFileNoReplace_data()
{
    QTest::addColumn<QByteArray>("from"); // content, empty: no such file
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("fromAfter");
    QTest::addColumn<QByteArray>("toAfter");
    QTest::newRow("free name") << QByteArray("A") << QByteArray() << 0 << QByteArray("(missing)")
                               << QByteArray("A");
    QTest::newRow("name taken: both kept")
        << QByteArray("A") << QByteArray("B") << int(EEXIST) << QByteArray("A") << QByteArray("B");
    QTest::newRow("no such file") << QByteArray() << QByteArray() << int(ENOENT)
                                  << QByteArray("(missing)") << QByteArray("(missing)");
}

void TestPlatformServices::moveFileNoReplace()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(int, code);
    QFETCH(QByteArray, fromAfter);
    QFETCH(QByteArray, toAfter);
    QTemporaryDir dir;
    const QString a = dir.filePath("a.txt");
    const QString b = dir.filePath("b.txt");
    QVERIFY(from.isEmpty() || writeFile(a, from));
    QVERIFY(to.isEmpty() || writeFile(b, to));
    SystemPlatformServices system;
    QCOMPARE(system.moveFileNoReplace(a, b), code);
    QCOMPARE(contentOf(a), fromAfter);
    QCOMPARE(contentOf(b), toAfter);
}

void TestPlatformServices::deleteFile_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("code");
    QTest::newRow("a file") << true << 0;
    QTest::newRow("no such file") << false << int(ENOENT);
}

void TestPlatformServices::deleteFile()
{
    QFETCH(bool, exists);
    QFETCH(int, code);
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    QVERIFY(!exists || writeFile(path, "A"));
    SystemPlatformServices system;
    QCOMPARE(system.deleteFile(path), code);
    QVERIFY(!QFile::exists(path));
}

void TestPlatformServices::findEditors_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("found");
    QTest::newRow("on the search path") << true << true << true;
    QTest::newRow("not a program") << true << false << false;
    QTest::newRow("not there") << false << false << false;
}

void TestPlatformServices::findEditors()
{
    QFETCH(bool, present);
    QFETCH(bool, executable);
    QFETCH(bool, found);
    QTemporaryDir bin;
    const QString editor = bin.filePath("notepad++");
    QVERIFY(!present || writeFile(editor, "#!/bin/sh\n", executable));
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()));
    const QStringList editors = SystemPlatformServices().findEditors();
    qputenv("PATH", oldPath);
    QCOMPARE(editors, found ? QStringList{editor} : QStringList{});
}

void TestPlatformServices::isTerminal_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("terminal");
    QTest::newRow("file") << "file" << false;
    QTest::newRow("pipe") << "pipe" << false;
    QTest::newRow("pseudo-terminal") << "pty" << true;
}

void TestPlatformServices::isTerminal()
{
    QFETCH(QString, kind);
    QFETCH(bool, terminal);
    int fd = -1;
    int other = -1;
    QTemporaryDir dir;
    if (kind == "file") {
        fd = ::open(QFile::encodeName(dir.filePath("out")).constData(), O_WRONLY | O_CREAT, 0600);
    } else if (kind == "pipe") {
        int ends[2];
        QVERIFY(::pipe(ends) == 0);
        other = ends[0];
        fd = ends[1];
    } else {
        other = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(other >= 0);
        QVERIFY(::grantpt(other) == 0 && ::unlockpt(other) == 0);
        fd = ::open(::ptsname(other), O_RDWR | O_NOCTTY);
    }
    QVERIFY(fd >= 0);
    std::FILE *stream = ::fdopen(fd, "w");
    QVERIFY(stream);
    QCOMPARE(SystemPlatformServices().isTerminal(stream), terminal);
    std::fclose(stream);
    if (other >= 0)
        ::close(other);
}

void TestPlatformServices::interrupt_data()
{
    QTest::addColumn<bool>("handled");
    QTest::newRow("handled: the program goes on") << true;
    QTest::newRow("not handled: the default action ends it") << false;
}

void TestPlatformServices::interrupt()
{
    QFETCH(bool, handled);
    // In a child process, so that the default action ends only the child.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        SystemPlatformServices system;
        system.onInterrupt(handled ? &takeInterrupt : &leaveInterrupt);
        std::raise(SIGINT);
        ::_exit(s_interrupts == 1 ? 0 : 10 + int(s_interrupts));
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    if (handled) {
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    } else {
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGINT);
    }
}

QTEST_GUILESS_MAIN(TestPlatformServices)
#include "tst_platformservices.moc"
