/*
 * Adapts a QSerialPort to the ByteStream interface. The port's readyRead is forwarded, and open()
 * sets the line to 9600 8N1 without flow control, then drops stale buffered bytes. Every write and
 * read passes through WireLog, so a trace shows both directions. write() throws PortError when the
 * port is closed or a write is short, and the destructor closes the port.
 */
#include "platform/SerialByteStream.h"

#include "platform/WireLog.h"

SerialByteStream::SerialByteStream(QString devicePath, QObject* parent)
    : ByteStream(parent), m_path(std::move(devicePath))
{
    // An absolute path is used as the device itself (a symlink to a pseudo-terminal works too).
    m_port.setPortName(m_path);
    connect(&m_port, &QSerialPort::readyRead, this, &ByteStream::readyRead);
}

SerialByteStream::~SerialByteStream()
{
    close();
}

bool SerialByteStream::open()
{
    if (m_port.isOpen())
        return true;
    if (!m_port.open(QIODevice::ReadWrite))
        return false;
    // The encoder speaks 9600 baud, 8 data bits, no parity, 1 stop bit, no handshake.
    const bool configured =
        m_port.setBaudRate(QSerialPort::Baud9600) && m_port.setDataBits(QSerialPort::Data8) &&
        m_port.setParity(QSerialPort::NoParity) && m_port.setStopBits(QSerialPort::OneStop) &&
        m_port.setFlowControl(QSerialPort::NoFlowControl);
    // A port that opened but refused a setting is closed again, so open() leaves it either
    // configured or closed.
    if (!configured) {
        m_port.close();
        return false;
    }
    // Bytes buffered before this open are dropped in both directions.
    m_port.clear();
    WireLog::note(QStringLiteral("open %1").arg(m_path));
    return true;
}

void SerialByteStream::close()
{
    if (m_port.isOpen()) {
        m_port.close();
        WireLog::note(QStringLiteral("close %1").arg(m_path));
    }
}

bool SerialByteStream::isOpen() const
{
    return m_port.isOpen();
}

void SerialByteStream::write(const QByteArray& bytes)
{
    if (!m_port.isOpen())
        throw PortError("the serial port is not open");
    WireLog::record(WireLog::Direction::Out, bytes);
    if (m_port.write(bytes) != bytes.size())
        throw PortError(m_port.errorString().toStdString());
    m_port.flush();
}

qint64 SerialByteStream::bytesAvailable() const
{
    return m_port.bytesAvailable();
}

QByteArray SerialByteStream::read(qint64 maxBytes)
{
    QByteArray bytes = m_port.read(maxBytes);
    // WireLog::record skips empty reads, so only bytes actually delivered reach the trace.
    WireLog::record(WireLog::Direction::In, bytes);
    return bytes;
}

void SerialByteStream::purge()
{
    // Only pending input is discarded; queued output is kept.
    m_port.clear(QSerialPort::Input);
}

QString SerialByteStream::errorString() const
{
    return m_port.errorString();
}
