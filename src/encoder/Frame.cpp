/*
 * Builds the encoder's command frames. Each named helper passes its command code and argument
 * bytes to build, which puts a length byte in front of them. The key and block-data helpers force
 * their data to a fixed size first, so those frames always have the same length.
 */
#include "encoder/Frame.h"

#include "encoder/MifareLayout.h"

namespace Frame {

QByteArray build(quint8 command, const QByteArray& arguments)
{
    QByteArray frame;
    frame.reserve(arguments.size() + 2);
    // The length counts the command byte plus the arguments. For example, readBlock's single
    // argument gives 2.
    frame.append(static_cast<char>(arguments.size() + 1));
    frame.append(static_cast<char>(command));
    frame.append(arguments);
    return frame;
}

QByteArray build(quint8 command, std::initializer_list<quint8> arguments)
{
    QByteArray args;
    for (quint8 b : arguments)
        args.append(static_cast<char>(b));
    return build(command, args);
}

QByteArray request()
{
    return build(Request, {0x52}); // request all cards in the field, halted ones too
}

QByteArray anticollision()
{
    return build(Anticollision);
}

QByteArray select()
{
    return build(Select);
}

QByteArray authenticate(quint8 keyType, quint8 sector)
{
    // The block argument is the sector's first block (sector x 4 below sector 32).
    return build(Authenticate, {keyType, sector, static_cast<quint8>(MifareLayout::firstBlock(sector))});
}

QByteArray loadKey(quint8 keyType, quint8 sector, const QByteArray& key6)
{
    QByteArray args;
    args.append(static_cast<char>(keyType));
    args.append(static_cast<char>(sector));
    // The key is cut or zero-padded to exactly six bytes, so a loadKey frame always has length 9.
    args.append(key6.left(6).leftJustified(6, '\0'));
    return build(LoadKey, args);
}

QByteArray readBlock(quint8 block)
{
    return build(ReadBlock, {block});
}

QByteArray writeBlock(quint8 block, const QByteArray& data16)
{
    QByteArray args;
    args.append(static_cast<char>(block));
    // The data is cut or zero-padded to sixteen bytes, so the length byte is always 0x12.
    args.append(data16.left(16).leftJustified(16, '\0'));
    return build(WriteBlock, args);
}

QByteArray beep()
{
    return build(Beep, {0x0F});
}

QByteArray identification()
{
    return build(Identification);
}

} // namespace Frame
