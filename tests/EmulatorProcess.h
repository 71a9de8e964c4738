/*
 * Starts the emulator program from TOLVANE_BUILD_DIR with its serial link and control socket
 * placed in a temporary folder of its own, then waits for it to print "ready". A test checks
 * ready() before using it, drives the emulated encoder through control(), and leaves the process
 * to the destructor, which asks it to stop and kills it after three seconds.
 */
#pragma once

#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The encoder emulator as a separate program on a pseudo-terminal, for tests that go over a
// real serial line, or on the virtual PC/SC reader (Face::Pcsc; pcscd must be running).
class EmulatorProcess
{
public:
    enum class Face { Serial, Pcsc };

    explicit EmulatorProcess(const QStringList& extraArgs = {}, Face face = Face::Serial)
    {
        const QString program =
            qEnvironmentVariable("TOLVANE_BUILD_DIR") + "/tools/emulator/tolvane-encoder-emu";
        const QStringList faceArgs =
            face == Face::Serial ? QStringList{"--link", link()} : QStringList{"--pcsc"};
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, faceArgs + QStringList{"--control", controlPath()} + extraArgs);
        // When the program cannot start, no output is read and ready() stays false.
        if (!m_process.waitForStarted(5000))
            return;
        // Output may arrive in pieces, so it accumulates until "ready" shows up or five seconds
        // pass without any.
        while (m_process.waitForReadyRead(5000)) {
            m_output += m_process.readAllStandardOutput();
            if (m_output.contains("ready"))
                break;
        }
    }
    ~EmulatorProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }
    bool ready() const { return m_output.contains("ready"); }
    QString link() const { return m_dir.filePath("encoder"); }
    QString controlPath() const { return m_dir.filePath("control"); }

    QString control(const QString& line)
    {
        QLocalSocket socket;
        socket.connectToServer(controlPath());
        if (!socket.waitForConnected(2000))
            return QStringLiteral("error no connection");
        socket.write((line + '\n').toUtf8());
        socket.flush();
        QByteArray answer;
        // One answer line is read, ending at its newline or after two silent seconds; trimmed()
        // removes that newline.
        while (!answer.contains('\n') && socket.waitForReadyRead(2000))
            answer += socket.readAll();
        return QString::fromUtf8(answer).trimmed();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_output;
};
