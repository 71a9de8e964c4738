/*
 * Shows the emulated encoder to a person at the desk. A WireTap reads the wire log as it grows,
 * and describeWireLine turns each line into a time, a direction, a byte preview and a meaning.
 * viewOfCard reads the card's raw sector memory and classes it as absent, factory, foreign, blank
 * or issued. EmulatorWindow builds its labels once and routes its buttons to EncoderEngine: the
 * factory and blank buttons go through its text control language, and the saved-card button goes
 * through placeCard. refresh runs each time the event loop is about to block; it pulls new log
 * lines, keeps the last kFramesShown and rewrites only the labels whose text changed.
 */
#include "EmulatorWindow.h"

#include "EncoderEngine.h"
#include "MifareClassic.h"
#include "card/CardKeys.h"
#include "card/DesString.h"
#include "config/Settings.h"
#include "platform/FileSafety.h"
#include "platform/WireLog.h"

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtEndian>
#include <cstdio>

namespace {

// Longer frames show this many bytes followed by their total, so a 19-byte write frame reads as
// its first 8 bytes, then " … (19 bytes)".
constexpr int kBytesShownPerBlock = 8;

// Gives upper-case hex; with a separator the bytes 0A 1B give "0A 1B", and without one they give
// "0A1B".
QString hexOf(const QByteArray& bytes, char separator = '\0')
{
    return QString::fromLatin1(separator ? bytes.toHex(separator).toUpper() : bytes.toHex().toUpper());
}

QString hexByte(quint8 byte)
{
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

// Any key type code other than Key B's is labelled Key A.
QString keyName(quint8 keyType)
{
    return keyType == EncoderEngine::kKeyTypeB ? QStringLiteral("Key B") : QStringLiteral("Key A");
}

// What a command frame asks, or nothing for bytes that are not a whole known frame.
QString commandMeaning(const QByteArray& f)
{
    // The first byte counts the bytes after it, so a frame is whole only when its size is that
    // count plus one; a cut or overlong frame gets no meaning.
    if (f.size() < 2 || f.size() != 1 + static_cast<quint8>(f[0]))
        return {};
    const auto at = [&f](int i) { return static_cast<quint8>(f[i]); };
    switch (at(1)) {
    case EncoderEngine::Request:
        return QStringLiteral("request");
    case EncoderEngine::Anticollision:
        return QStringLiteral("anticollision");
    case EncoderEngine::Select:
        return QStringLiteral("select");
    case EncoderEngine::Authenticate:
        // The length, command, key type, the byte shown as sector and one more byte make five; any
        // other size is left without meaning.
        return f.size() == 5 ? QStringLiteral("authenticate %1, sector %2").arg(keyName(at(2))).arg(at(3))
                             : QString();
    case EncoderEngine::LoadKey:
        // The length, command, key type, the slot byte shown as sector and six key bytes make ten.
        return f.size() == 10 ? QStringLiteral("load %1, sector %2").arg(keyName(at(2))).arg(at(3))
                              : QString();
    case EncoderEngine::ReadBlock:
        return f.size() == 3 ? QStringLiteral("read block %1").arg(at(2)) : QString();
    case EncoderEngine::WriteBlock:
        // The length, command, block number and sixteen data bytes make nineteen.
        return f.size() == 19 ? QStringLiteral("write block %1").arg(at(2)) : QString();
    case EncoderEngine::Beep:
        return QStringLiteral("beep");
    case EncoderEngine::Identify:
        return QStringLiteral("identification");
    default:
        return {};
    }
}

// Recognises replies only by their exact bytes: the two-byte frames 01 00 and 01 01, and an
// 18-byte frame whose length byte 0x11 counts a status 00 and sixteen data bytes. Anything else, a
// card report for one, gets no meaning.
QString replyMeaning(const QByteArray& r)
{
    if (r == QByteArray::fromHex("0100"))
        return QStringLiteral("ok");
    if (r == QByteArray::fromHex("0101"))
        return QStringLiteral("failed");
    if (r.size() == 18 && r[0] == 0x11 && r[1] == 0x00)
        return QStringLiteral("block data");
    return {};
}

// The frames as a table: time, direction, bytes, meaning.
QString framesHtml(const std::deque<WireEntry>& frames)
{
    if (frames.empty())
        return QStringLiteral("<span style=\"color:#5f6368\">no frames yet</span>");
    // The label is rich text, so every field is HTML-escaped; a note line holding "<" would
    // otherwise be read as markup.
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\">");
    for (const WireEntry& e : frames) {
        html += QStringLiteral("<tr><td style=\"color:#5f6368\">%1&nbsp;&nbsp;</td><td><b>%2</b>&nbsp;</td>"
                               "<td>%3&nbsp;&nbsp;&nbsp;</td><td style=\"color:#1f5ea8\">%4</td></tr>")
                    .arg(e.time.toHtmlEscaped(), e.direction.toHtmlEscaped(), e.bytes.toHtmlEscaped(),
                         e.meaning.toHtmlEscaped());
    }
    return html + QStringLiteral("</table>");
}

// refresh runs on every idle pass of the event loop, and comparing first leaves unchanged labels
// untouched instead of setting them again and again.
void setTextIfChanged(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

// Gives one colour per state for the State label; None and Factory share the default colour, and
// showCard reuses Foreign's colour for a signature that does not fit.
QString stateColour(CardView::State state)
{
    switch (state) {
    case CardView::State::Issued:
        return QStringLiteral("#1b7a3a");
    case CardView::State::Blank:
        return QStringLiteral("#1f5ea8");
    case CardView::State::Foreign:
        return QStringLiteral("#b35900");
    default:
        return QStringLiteral("#5f6368");
    }
}

} // namespace

// The wire log, read back. WireLog writes every block on the line to a file (the one named by
// TOLVANE_WIRE_LOG, or a temporary one, then echoed to standard error for "-"); this reads
// what was appended since it last looked.
class WireTap
{
public:
    // With TOLVANE_WIRE_LOG naming a path, the tap reads that file directly. When the variable is
    // unset, empty or "-", it points WireLog at wire.log in its own temporary directory. m_dir is
    // declared before m_file, so the directory exists by the time its path is taken.
    WireTap()
    {
        const QString target = qEnvironmentVariable("TOLVANE_WIRE_LOG");
        if (!target.isEmpty() && target != QLatin1String("-")) {
            m_file.setFileName(target);
        } else {
            // "-" means the lines should still reach standard error; because WireLog now writes to
            // the temporary file, newLines copies them there itself.
            m_echo = target == QLatin1String("-");
            m_ownTarget = true;
            m_file.setFileName(m_dir.filePath(QStringLiteral("wire.log")));
            WireLog::setTarget(m_file.fileName());
        }
        // Creating an empty file lets the read-only open below succeed before WireLog has written
        // anything.
        if (!m_file.exists()) {
            QFile create(m_file.fileName());
            create.open(QIODevice::WriteOnly);
        }
        // Starting at the end means only lines appended after the window opened are shown; if the
        // open fails, newLines returns nothing for the whole run.
        if (m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            m_file.seek(m_file.size());
    }

    // Hands WireLog back to what the variable asked for, "-" for standard error or else an empty
    // target, but only when this tap had redirected it. Members are destroyed in reverse order, so
    // the file closes before the temporary directory goes.
    ~WireTap()
    {
        if (m_ownTarget)
            WireLog::setTarget(m_echo ? QStringLiteral("-") : QString());
    }
    WireTap(const WireTap&) = delete;
    WireTap& operator=(const WireTap&) = delete;

    // Returns whole lines only, and a line still being written stays in m_partial until its
    // newline arrives. Example: reading "A\nB" returns ["A"] and keeps "B"; a later "C\n" then
    // completes "BC".
    QStringList newLines()
    {
        if (!m_file.isOpen())
            return {};
        m_partial += m_file.readAll();
        const qsizetype end = m_partial.lastIndexOf('\n');
        if (end < 0)
            return {};
        const QByteArray complete = m_partial.left(end + 1);
        m_partial.remove(0, end + 1);
        // The echo happens here, one batch of whole lines at a time, and only as often as refresh
        // calls this.
        if (m_echo) {
            std::fwrite(complete.constData(), 1, static_cast<size_t>(complete.size()), stderr);
            std::fflush(stderr);
        }
        // SkipEmptyParts drops the empty piece after the final newline, and any blank lines too.
        return QString::fromUtf8(complete).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QFile m_file;
    QByteArray m_partial;
    bool m_echo = false;
    bool m_ownTarget = false;
};

// Splits on single spaces: the first word is the time, the second the direction, and the rest the
// hex bytes. Example: "t > 02 08 05" gives the bytes 02 08 05, shown in full because they fit in
// eight, with the meaning of that three-byte command frame.
WireEntry describeWireLine(const QString& logLine)
{
    // "HH:mm:ss.zzz > 02 08 05", or a note "HH:mm:ss.zzz # reply dropped".
    const QString time = logLine.section(u' ', 0, 0);
    const QString direction = logLine.section(u' ', 1, 1);
    const QString rest = logLine.section(u' ', 2);
    // A line whose second word is neither ">" nor "<", such as a "reply dropped" note, becomes a
    // "#" entry. Its text is everything after the time, and it has no meaning.
    if (direction != u">" && direction != u"<")
        return {time, QStringLiteral("#"), logLine.section(u' ', 1), {}};
    // fromHex skips the spaces between pairs, so the logged "02 08 05" becomes three bytes.
    const QByteArray bytes = QByteArray::fromHex(rest.toLatin1());
    QString shown = hexOf(bytes.left(kBytesShownPerBlock), ' ');
    if (bytes.size() > kBytesShownPerBlock)
        shown += QStringLiteral(" … (%1 bytes)").arg(bytes.size());
    return {time, direction, shown, direction == u">" ? commandMeaning(bytes) : replyMeaning(bytes)};
}

namespace {

// Compares the trailer bytes from index 6 on, the access bytes after the six-byte Key A, with
// MifareClassic::kTransportAccess. The trailer must hold at least 6 plus that many bytes.
bool hasTransportAccess(const QByteArray& trailer)
{
    for (size_t i = 0; i < MifareClassic::kTransportAccess.size(); ++i) {
        if (static_cast<quint8>(trailer[6 + static_cast<qsizetype>(i)]) != MifareClassic::kTransportAccess[i])
            return false;
    }
    return true;
}

// The signature's identification byte beside the encoder's: they differ, reads give 5.
void describeSignature(const QByteArray& plain, quint8 encoderIdentification, CardView& view)
{
    // Fewer than five decrypted bytes leave the signature text empty and signatureFitsEncoder at
    // its default true, so the row shows "—" without colour.
    if (plain.size() < 5)
        return;
    // Byte 4 follows the four UID bytes the caller already matched; it is the identification byte
    // the signature was made for, as placeBlankCard builds it.
    const auto signedFor = static_cast<quint8>(plain[4]);
    view.signatureFitsEncoder = signedFor == encoderIdentification;
    view.signature = view.signatureFitsEncoder
                         ? QStringLiteral("site byte %1, as the encoder").arg(hexByte(signedFor))
                         : QStringLiteral("site byte %1, but the encoder reports %2: reads give 5")
                               .arg(hexByte(signedFor), hexByte(encoderIdentification));
}

// Feeds the 32 image bytes into the shared TCard and copies its decoded fields into the view as
// text.
void describeImage(const QByteArray& image, TCard& decoder, CardView& view)
{
    for (int i = 0; i < 32; ++i)
        decoder.image[static_cast<size_t>(i)] = static_cast<quint8>(image[i]);
    // Decode can throw ConversionError for an image it cannot read. The message goes into kind,
    // and the other decoded rows stay empty, shown as "—".
    try {
        decoder.Decode();
    } catch (const ConversionError& e) {
        view.kind = QStringLiteral("image not decodable: %1").arg(QString::fromUtf8(e.what()));
        return;
    }
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    view.kind = QStringLiteral("%1  %2").arg(decoder.kind).arg(decoder.kindName);
    view.place = QStringLiteral("building %1, floor %2, room index %3")
                     .arg(decoder.building)
                     .arg(decoder.floor)
                     .arg(decoder.roomIndex);
    view.start = decoder.start.toString(format);
    view.end = decoder.end.toString(format);
}

} // namespace

// Classes the card in steps and returns at the first that applies. The steps are: no card; the
// sector missing (Foreign); a signature that does not match the UID (Factory with transport access
// bytes, else Foreign); an image starting FF (Blank); otherwise Issued, with the image decoded.
// UID and model show whenever a card is present, and Key A and the raw image whenever the sector
// exists.
CardView viewOfCard(const MifareClassic* card, int sector, quint8 encoderIdentification, TCard& decoder)
{
    CardView view;
    if (!card) {
        view.stateText = QStringLiteral("No card in the field");
        return view;
    }
    QByteArray uid;
    for (quint8 b : card->uid())
        uid.append(static_cast<char>(b));
    // Shows the UID both as hex and as a big-endian number: the bytes 01 02 03 04 give "01020304
    // (16909060)".
    view.uid = QStringLiteral("%1  (%2)").arg(hexOf(uid)).arg(qFromBigEndian<quint32>(uid.constData()));
    view.model = card->kind() == MifareClassic::Kind::Classic1K ? QStringLiteral("Mifare Classic 1K")
                                                                : QStringLiteral("Mifare Classic 4K");
    // If hasSector says the card lacks the configured sector, nothing more can be read, so the
    // card counts as Foreign.
    if (!card->hasSector(sector)) {
        view.state = CardView::State::Foreign;
        view.stateText = QStringLiteral("No sector %1 on this card").arg(sector);
        return view;
    }
    const int first = MifareClassic::firstBlockOfSector(sector);
    const QByteArray trailer = card->rawBlock(MifareClassic::trailerBlockOfSector(sector));
    // The image is the two data blocks after the sector's first block, 32 bytes in all.
    const QByteArray image = card->rawBlock(first + 1) + card->rawBlock(first + 2);
    view.keyA = hexOf(trailer.left(6)) +
                (trailer.left(6) == CardKeys::factoryKey() ? QStringLiteral("  (factory)") : QString());
    view.image = hexOf(image.left(16), ' ') + u'\n' + hexOf(image.mid(16), ' ');

    // The first 8 bytes of the signature block are DES-decrypted with the signature key; a card
    // signed for this system yields its own UID as the first four plain bytes.
    const QByteArray plain = DecryptString(card->rawBlock(first).left(8), CardKeys::signatureKey());
    if (plain.size() < 4 || plain.left(4) != uid) {
        const bool factory = hasTransportAccess(trailer);
        view.state = factory ? CardView::State::Factory : CardView::State::Foreign;
        view.stateText = factory ? QStringLiteral("Factory card (transport keys)")
                                 : QStringLiteral("Not initialised by this system (no matching signature)");
        return view;
    }
    describeSignature(plain, encoderIdentification, view);
    // placeBlankCard writes an all-FF image, but only the first byte is tested here, so any image
    // whose first byte is FF reads as Blank.
    if (static_cast<quint8>(image[0]) == 0xFF) {
        view.state = CardView::State::Blank;
        view.stateText = QStringLiteral("Blank (initialised, never issued)");
        return view;
    }
    view.state = CardView::State::Issued;
    view.stateText = QStringLiteral("Issued");
    // m_decoder is passed in and reused, so its fields carry over between calls; describeImage
    // overwrites its image before each decode.
    describeImage(image, decoder, view);
    return view;
}

// m_tap is made in the initializer list, so WireLog is redirected before the first refresh reads
// it.
EmulatorWindow::EmulatorWindow(EncoderEngine& engine, const QString& linkPath, QWidget* parent)
    : QWidget(parent), m_engine(engine), m_linkPath(linkPath), m_tap(std::make_unique<WireTap>())
{
    setWindowTitle(QStringLiteral("Tolvane encoder emulator"));
    auto* layout = new QVBoxLayout(this);
    m_encoder = new QLabel(this);
    layout->addWidget(m_encoder);
    layout->addWidget(makeButtons());
    layout->addWidget(makeCardPanel());
    layout->addWidget(makeFramesPanel(), 1);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    layout->addWidget(m_message);

    // Whatever woke the loop (a frame on the line, a control line, a click) has been handled
    // by the time it goes idle again: that is when the window catches up.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &EmulatorWindow::refresh);
    // Fills the window before the loop first idles, so it shows the engine's state when it first
    // appears.
    refresh();
}

EmulatorWindow::~EmulatorWindow() = default;

// Each button runs its action in a lambda; the place and remove actions call refresh at once
// rather than waiting for the next idle pass.
QWidget* EmulatorWindow::makeButtons()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto add = [&](const QString& text, auto slot) {
        auto* button = new QPushButton(text, row);
        connect(button, &QPushButton::clicked, this, slot);
        layout->addWidget(button);
    };
    add(QStringLiteral("Place factory 1K"), [this] { placeFactory(QStringLiteral("factory1k")); });
    add(QStringLiteral("Place factory 4K"), [this] { placeFactory(QStringLiteral("factory4k")); });
    // "place blank" goes through the control language, which builds a card signed in sector 1 and
    // needs an identification byte other than 00; if it cannot, its error text is shown as the
    // message.
    add(QStringLiteral("Place blank card"), [this] { placeFactory(QStringLiteral("blank")); });
    add(QStringLiteral("Place saved card…"), [this] { placeSavedCard(); });
    add(QStringLiteral("Remove card"), [this] { removeCard(); });
    add(QStringLiteral("Save card…"), [this] { saveCard(); });
    layout->addStretch();
    return row;
}

// Builds the card rows as selectable labels; UID, Key A and image use the fixed-width font so that
// hex columns line up.
QWidget* EmulatorWindow::makeCardPanel()
{
    auto* box = new QGroupBox(QStringLiteral("Card in the field"), this);
    auto* form = new QFormLayout(box);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto row = [&](const QString& label, bool monospace = false) {
        auto* value = new QLabel(box);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (monospace)
            value->setFont(fixed);
        form->addRow(label, value);
        return value;
    };
    m_state = row(QStringLiteral("State"));
    m_signature = row(QStringLiteral("Signed for"));
    m_uid = row(QStringLiteral("UID / serial"), true);
    m_model = row(QStringLiteral("Card"));
    m_kind = row(QStringLiteral("Kind"));
    m_place = row(QStringLiteral("Room"));
    m_start = row(QStringLiteral("Valid from"));
    m_end = row(QStringLiteral("Valid until"));
    // The sector in these two labels is read once, here, while refresh reads cfg::sys().sector on
    // every pass.
    m_keyA = row(QStringLiteral("Key A (sector %1)").arg(cfg::sys().sector), true);
    m_image = row(QStringLiteral("Image (sector %1)").arg(cfg::sys().sector), true);
    QFont bold = m_state->font();
    bold.setBold(true);
    m_state->setFont(bold);
    return box;
}

QWidget* EmulatorWindow::makeFramesPanel()
{
    auto* box = new QGroupBox(QStringLiteral("Last frames  (> to the encoder, < back)"), this);
    auto* layout = new QVBoxLayout(box);
    m_framesText = new QLabel(box);
    m_framesText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_framesText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_framesText->setTextFormat(Qt::RichText);
    m_framesText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Reserves a text line per shown frame, so the panel starts tall enough for kFramesShown
    // frames.
    m_framesText->setMinimumHeight(QFontMetrics(m_framesText->font()).lineSpacing() * kFramesShown);
    layout->addWidget(m_framesText);
    return box;
}

// The engine's reply line, "ok ..." or "error ...", becomes the message.
void EmulatorWindow::placeFactory(const QString& kind)
{
    m_message->setText(m_engine.control(QStringLiteral("place ") + kind));
    refresh();
}

// Goes past the control language and hands the dump to placeCard directly, so no uid= override
// applies. A file that fails to open is treated like one fromDump rejects.
void EmulatorWindow::placeSavedCard()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Place saved card"), QString(),
                                     QStringLiteral("Card dumps (*.dump *.bin *.mfd);;All files (*)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    auto card = file.open(QIODevice::ReadOnly) ? MifareClassic::fromDump(file.readAll()) : std::nullopt;
    if (!card) {
        m_message->setText(QStringLiteral("%1 is not a 1024- or 4096-byte card dump").arg(path));
        return;
    }
    m_engine.placeCard(std::move(*card));
    m_message->setText(QStringLiteral("placed %1").arg(path));
    refresh();
}

void EmulatorWindow::removeCard()
{
    m_engine.removeCard();
    m_message->setText(QStringLiteral("card removed"));
    refresh();
}

// The card check comes before the dialog, so no dialog opens without a card. On a failed write,
// the outcome's detail is shown.
void EmulatorWindow::saveCard()
{
    const MifareClassic* card = m_engine.card();
    if (!card) {
        m_message->setText(QStringLiteral("no card in the field to save"));
        return;
    }
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save card"), QStringLiteral("card.dump"),
                                     QStringLiteral("Card dumps (*.dump);;All files (*)"));
    if (path.isEmpty())
        return;
    const FileSafety::Outcome written = FileSafety::writeWhole(path, card->dump());
    m_message->setText(written.ok() ? QStringLiteral("saved %1").arg(path)
                                    : QStringLiteral("cannot write %1").arg(written.detail));
}

// Keeps at most kFramesShown entries and drops the oldest first; with 10, the eleventh line pushes
// out the first.
void EmulatorWindow::addWireLine(const QString& line)
{
    m_frames.push_back(describeWireLine(line));
    while (m_frames.size() > kFramesShown)
        m_frames.pop_front();
}

// Runs whenever the event loop is about to block, and after the place and remove actions. It
// drains the tap, then rebuilds the encoder line, the card view and the frames table from the
// current engine state.
void EmulatorWindow::refresh()
{
    for (const QString& line : m_tap->newLines())
        addWireLine(line);
    // id[0] is also the byte compared with the signature's byte 4; both bytes print together, so
    // 12 and 34 show as "identification 1234".
    const auto id = m_engine.identification();
    setTextIfChanged(m_encoder,
                     QStringLiteral("Encoder on <b>%1</b> — identification %2%3, card latency %4 ms")
                         .arg(m_linkPath.toHtmlEscaped(), hexByte(id[0]), hexByte(id[1]))
                         .arg(m_engine.cardLatencyMs()));
    // The card is re-read and re-decoded on each pass, DES decrypt included, so writes made over
    // the serial line show without any notice from the engine.
    showCard(viewOfCard(m_engine.card(), cfg::sys().sector, id[0], m_decoder));
    setTextIfChanged(m_framesText, framesHtml(m_frames));
}

// Empty fields appear as "—", and styles are compared before being set, as the texts are.
void EmulatorWindow::showCard(const CardView& view)
{
    const QString none = QStringLiteral("—");
    auto orNone = [&none](const QString& text) { return text.isEmpty() ? none : text; };
    setTextIfChanged(m_state, view.stateText);
    const QString style = QStringLiteral("color: %1").arg(stateColour(view.state));
    if (m_state->styleSheet() != style)
        m_state->setStyleSheet(style);
    setTextIfChanged(m_signature, orNone(view.signature));
    // The signature row takes the Foreign colour only when the signed byte and the encoder's byte
    // differ; otherwise its style is cleared.
    const QString signatureStyle =
        view.signatureFitsEncoder ? QString()
                                  : QStringLiteral("color: %1").arg(stateColour(CardView::State::Foreign));
    if (m_signature->styleSheet() != signatureStyle)
        m_signature->setStyleSheet(signatureStyle);
    setTextIfChanged(m_uid, orNone(view.uid));
    setTextIfChanged(m_model, orNone(view.model));
    setTextIfChanged(m_kind, orNone(view.kind));
    setTextIfChanged(m_place, orNone(view.place));
    setTextIfChanged(m_start, orNone(view.start));
    setTextIfChanged(m_end, orNone(view.end));
    setTextIfChanged(m_keyA, orNone(view.keyA));
    setTextIfChanged(m_image, orNone(view.image));
}
