/*
 * Builds a status bar with one QLabel panel per width given and keeps each panel's starting width.
 * setPanelText can then widen a panel to fit its text but never shrinks it below that start. The
 * last panel stretches and is never resized.
 */
#include "gui/platform/StatusPanels.h"

#include <algorithm>

StatusPanels::StatusPanels(std::initializer_list<int> widths, QWidget* parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    int index = 0;
    for (int width : widths) {
        auto* label = new QLabel(this); // owned by the status bar
        label->setObjectName(QStringLiteral("panel%1").arg(index));
        label->setMinimumWidth(width);
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        // Only the last panel has no maximum width and gets stretch factor 1 in addWidget, so it
        // takes the bar's spare width. With widths {402, 0}, panel 0 stays 402 wide and panel 1
        // stretches.
        const bool last = index == static_cast<int>(widths.size()) - 1;
        if (!last)
            label->setMaximumWidth(width);
        addWidget(label, last ? 1 : 0);
        m_panels.push_back(label);
        m_widths.push_back(width);
        ++index;
    }
}

void StatusPanels::setPanelText(int panel, const QString& text)
{
    if (panel < 0 || panel >= panelCount())
        return;
    QLabel* label = m_panels[static_cast<size_t>(panel)];
    label->setText(text);
    label->setToolTip(text);
    if (panel == panelCount() - 1)
        return; // the stretching panel takes the window's width
    const int width = m_widths[static_cast<size_t>(panel)];
    // The needed width is the text's advance plus both frame edges plus 8 pixels. In a 402-wide
    // panel, a text needing 500 pixels fixes the panel at 500, while a short or empty text brings
    // it back to 402.
    const int needed = label->fontMetrics().horizontalAdvance(text) + 2 * label->frameWidth() + 8;
    label->setFixedWidth(std::max(width, needed));
}

QString StatusPanels::panelText(int panel) const
{
    if (panel < 0 || panel >= panelCount())
        return {};
    return m_panels[static_cast<size_t>(panel)]->text();
}

void StatusPanels::clearPanels()
{
    for (int panel = 0; panel < panelCount(); ++panel)
        setPanelText(panel, QString());
}
