/*
 * Routes every message box through show or confirm, which first consult one process-wide Record. A
 * pending next answer is used once; otherwise, while automatic answering is on, a box answers by
 * itself without appearing (a confirmation declines). In both cases its text, caption and count
 * are recorded. While a look function is set, neither applies and nothing is recorded: the box is
 * built as for the screen, handed to the function and never executed.
 */
#include "gui/platform/MessageBox.h"

#include <QApplication>
#include <QPushButton>

namespace {

// State shared by every box in the process; resetRecord restores these defaults except autoAnswer.
struct Record
{
    // One-shot answer: it wins over autoAnswer and is cleared by the box that uses it.
    std::optional<MessageBox::Button> next;
    bool autoAnswer = false;
    QString lastText;
    QString lastCaption;
    int count = 0;
    std::function<void(QMessageBox&)> look;
};

Record& record()
{
    static Record r;
    return r;
}

// The answer of a box closed automatically: the first of Ok, Yes, No, Cancel present in the set,
// so Yes|No gives Yes and No|Cancel gives No; Ok when none of the four is in it.
MessageBox::Button firstButton(MessageBox::Buttons buttons)
{
    for (auto b : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
        if (buttons.testFlag(b))
            return b;
    return QMessageBox::Ok;
}

// Records the box; the test's answer when it has one (the next answer, or `automatic` while boxes answer
// themselves), nothing when the box is to be shown.
std::optional<MessageBox::Button> testAnswer(const QString& text, const QString& caption,
                                             MessageBox::Button automatic)
{
    Record& r = record();
    r.lastText = text;
    r.lastCaption = caption;
    ++r.count;
    if (r.next) {
        const MessageBox::Button answer = *r.next;
        r.next.reset();
        return answer;
    }
    if (r.autoAnswer)
        return automatic;
    return std::nullopt;
}

} // namespace

MessageBox::Button MessageBox::show(QMessageBox::Icon icon, QWidget* parent, const QString& text,
                                    const QString& caption, Buttons buttons)
{
    // With a look function set, test answers are skipped, so such boxes are neither answered early
    // nor counted.
    if (!record().look) {
        if (const auto answer = testAnswer(text, caption, firstButton(buttons)))
            return *answer;
    }
    QMessageBox box(icon, caption.isEmpty() ? QApplication::applicationName() : caption, text, buttons,
                    parent);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (record().look) {
        record().look(box);
        // A looked-at box is never executed; it reports its first button as if that were chosen.
        return firstButton(buttons);
    }
    return static_cast<Button>(box.exec());
}

bool MessageBox::confirm(QWidget* parent, const QString& text, const QString& act, const QString& keep,
                         const QString& caption)
{
    if (!record().look) {
        // Automatic answering declines a confirmation (No); a next answer of Yes or Ok accepts it,
        // and any other answer declines.
        if (const auto answer = testAnswer(text, caption, QMessageBox::No))
            return *answer == QMessageBox::Yes || *answer == QMessageBox::Ok;
    }
    QMessageBox box(QMessageBox::Warning, caption.isEmpty() ? QApplication::applicationName() : caption, text,
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("confirm"));
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    QPushButton* acting = box.addButton(act, QMessageBox::DestructiveRole);
    acting->setObjectName(QStringLiteral("act"));
    // Without this the act button could become the default when it takes focus, and Enter would
    // act.
    acting->setAutoDefault(false);
    QPushButton* keeping = box.addButton(keep, QMessageBox::RejectRole);
    keeping->setObjectName(QStringLiteral("keep"));
    box.setDefaultButton(keeping);
    box.setEscapeButton(keeping);
    if (record().look) {
        record().look(box);
        return false;
    }
    box.exec();
    return box.clickedButton() == acting;
}

MessageBox::Button MessageBox::information(QWidget* parent, const QString& text, const QString& caption,
                                           Buttons buttons)
{
    return show(QMessageBox::Information, parent, text, caption, buttons);
}

MessageBox::Button MessageBox::warning(QWidget* parent, const QString& text, const QString& caption,
                                       Buttons buttons)
{
    return show(QMessageBox::Warning, parent, text, caption, buttons);
}

MessageBox::Button MessageBox::question(QWidget* parent, const QString& text, const QString& caption,
                                        Buttons buttons)
{
    return show(QMessageBox::Question, parent, text, caption, buttons);
}

MessageBox::Button MessageBox::error(QWidget* parent, const QString& text, const QString& caption,
                                     Buttons buttons)
{
    return show(QMessageBox::Critical, parent, text, caption, buttons);
}

void MessageBox::setNextAnswer(Button answer)
{
    record().next = answer;
}

void MessageBox::setLook(std::function<void(QMessageBox& box)> look)
{
    record().look = std::move(look);
}

void MessageBox::setAutoAnswer(bool on)
{
    record().autoAnswer = on;
}

QString MessageBox::lastText()
{
    return record().lastText;
}

QString MessageBox::lastCaption()
{
    return record().lastCaption;
}

int MessageBox::shownCount()
{
    return record().count;
}

void MessageBox::resetRecord()
{
    Record& r = record();
    const bool autoAnswer = r.autoAnswer;
    // Assigning a fresh Record also clears a pending next answer and the look function, not only
    // the text, caption and count.
    r = Record{};
    r.autoAnswer = autoAnswer;
}
