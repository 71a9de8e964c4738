/*
 * Runs the key tool's `serve` command for the installation's environment and waits for its first
 * output line. If that line starts with "listening", its third space-separated word becomes the
 * port. The destructor stops the process.
 */
#pragma once

#include "KeyInstallation.h"

#include <QProcess>

// `tolvane-key serve` on the installation, listening on a free port of 127.0.0.1.
class KeyServe
{
public:
    explicit KeyServe(const KeyInstallation& at)
    {
        m_process.setProcessEnvironment(at.environment());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(KeyInstallation::keyTool(),
                        {QStringLiteral("serve"), QStringLiteral("--port"), QStringLiteral("0")});
        QByteArray out;
        // The loop stops at the first newline, or when no output arrives for 10 s. In that case
        // m_port stays 0, which tests check.
        while (!out.contains('\n') && m_process.waitForReadyRead(10000))
            out += m_process.readAllStandardOutput();
        const QList<QByteArray> words = out.trimmed().split(' ');
        if (words.value(0) == "listening")
            m_port = quint16(words.value(2).toUInt());
    }
    ~KeyServe()
    {
        m_process.terminate();
        // Sends a terminate signal first and falls back to kill if the process is still alive
        // after 5 s.
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    quint16 port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};
