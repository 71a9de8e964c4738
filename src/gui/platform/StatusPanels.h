#pragma once

#include <QLabel>
#include <QStatusBar>
#include <vector>

// A status bar made of text panels (panel 0 first) of a given width; the last panel stretches.
// A text is always shown whole: a panel widens for a text longer than its width, and the text
// is the panel's tooltip too.
class StatusPanels : public QStatusBar
{
    Q_OBJECT
public:
    StatusPanels(std::initializer_list<int> widths, QWidget* parent = nullptr);

    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;
    int panelCount() const { return static_cast<int>(m_panels.size()); }
    void clearPanels();

private:
    std::vector<QLabel*> m_panels;
    std::vector<int> m_widths;
};
