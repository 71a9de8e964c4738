/*
 * Draws rooms as a grid of square cells separated by 2-pixel gaps and turns mouse input into cell
 * coordinates. setRooms hands each room's building and floor to RoomMapLayout, which maps cells to
 * 1-based room numbers, and roomAt and selectRoom convert between those numbers and indexes into
 * m_rooms. Painting visits only the cells inside the dirty rectangle and stacks pictures, text and
 * an icon in each one from the vectors given to setPictures, then frames the selected cell.
 * Clicks, double clicks and context-menu requests are reported as signals carrying a row and
 * column; a click does not select anything by itself.
 */
#include "gui/frontdesk/RoomMapGrid.h"

#include "config/Settings.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

RoomMapGrid::RoomMapGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DrawGrid1"));
    // Auto-filling with the Window colour is what shows in the gaps between cells, which drawCell
    // never paints.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x87, 0xCE, 0xEB)); // sky blue between the cells
    setPalette(p);
    setFocusPolicy(Qt::StrongFocus);
}

void RoomMapGrid::setPictures(std::vector<QPixmap> pictures, std::vector<QPixmap> icons)
{
    m_pictures = std::move(pictures);
    m_icons = std::move(icons);
    update();
}

void RoomMapGrid::setCellSize(int pixels)
{
    // Cells smaller than 8 pixels are raised to 8, and the widget is then regrown to fit the new
    // cell size.
    m_cell = std::max(8, pixels);
    updateGeometryForRooms();
}

void RoomMapGrid::setRooms(std::vector<MapRoom> rooms, int columns)
{
    m_rooms = std::move(rooms);
    // Positions are pushed in m_rooms order, so layout number n always means m_rooms[n - 1];
    // roomAt and selectRoom rely on this.
    std::vector<RoomMapLayout::Position> positions;
    positions.reserve(m_rooms.size());
    for (const MapRoom& r : m_rooms)
        positions.push_back({r.building, r.floor});
    m_layout.build(positions, columns);
    updateGeometryForRooms();
    update();
}

void RoomMapGrid::updateGeometryForRooms()
{
    const QSize s = sizeHint();
    setMinimumSize(s);
    // Grows the widget to the hint but never shrinks it, and the minimum size keeps a layout from
    // squeezing it below the grid.
    resize(std::max(width(), s.width()), std::max(height(), s.height()));
}

QSize RoomMapGrid::sizeHint() const
{
    // Example: 3 rows and 10 columns of 48-pixel cells give 500 x 150; an empty layout still asks
    // for one cell.
    const int rows = std::max(1, m_layout.rowCount());
    const int cols = std::max(1, m_layout.columnCount());
    return {cols * (m_cell + kLineWidth), rows * (m_cell + kLineWidth)};
}

const MapRoom* RoomMapGrid::roomAt(int row, int column) const
{
    const int n = m_layout.roomAt(row, column);
    // A layout value of 0 or less means an empty cell, and values past the end of the room list
    // are treated as empty too.
    if (n <= 0 || n > static_cast<int>(m_rooms.size()))
        return nullptr;
    return &m_rooms[static_cast<size_t>(n - 1)];
}

QRect RoomMapGrid::cellRect(int row, int column) const
{
    // Each step is the cell plus kLineWidth, so with 48-pixel cells cell (1, 2) starts at x 100, y
    // 50 and is 48 square, with its gap to the right and below.
    return {column * (m_cell + kLineWidth), row * (m_cell + kLineWidth), m_cell, m_cell};
}

std::pair<int, int> RoomMapGrid::cellAtPoint(const QPoint& p) const
{
    const int step = m_cell + kLineWidth;
    // Integer division: with a 50-pixel step, point (120, 75) is row 1, column 2. Points in a gap
    // belong to the cell before the gap, and points beyond the grid give coordinates outside the
    // layout, because the widget can be larger than its hint.
    return {p.y() / step, p.x() / step};
}

void RoomMapGrid::selectCell(int row, int column)
{
    const QRect old = cellRect(m_selectedRow, m_selectedColumn);
    m_selectedRow = row;
    m_selectedColumn = column;
    // The old rect is taken before the fields change, and both cells are repainted 2 pixels wider
    // so the frame drawn just outside a cell is erased and redrawn.
    update(old.adjusted(-2, -2, 2, 2));
    update(cellRect(row, column).adjusted(-2, -2, 2, 2));
}

bool RoomMapGrid::selectRoom(const QString& roomNo)
{
    for (size_t i = 0; i < m_rooms.size(); ++i) {
        if (m_rooms[i].roomNo == roomNo) {
            // The layout uses 1-based indexes into m_rooms. A matching room that has no cell is
            // skipped, and the search goes on to any later room with the same number.
            if (const auto cell = m_layout.cellOf(static_cast<int>(i + 1))) {
                selectCell(cell->first, cell->second);
                return true;
            }
        }
    }
    return false;
}

void RoomMapGrid::drawCell(QPainter& painter, const QPoint& topLeft, int row, int column) const
{
    auto picture = [this](int n) -> const QPixmap* {
        return n >= 0 && n < static_cast<int>(m_pictures.size()) ? &m_pictures[static_cast<size_t>(n)]
                                                                 : nullptr;
    };
    // Picture 8 is drawn under every cell, including cells with no room.
    if (const QPixmap* background = picture(8))
        painter.drawPixmap(topLeft, *background);
    const MapRoom* room = roomAt(row, column);
    if (!room)
        return;
    const StatusCodes& codes = cfg::codes();
    // The status index picks picture s + 1 and icon s, and an index outside either vector draws
    // nothing for that layer.
    const int s = roomStatusIndex(room->status, room->cardNum, codes);
    if (const QPixmap* p = picture(s + 1))
        painter.drawPixmap(topLeft, *p);
    QFont bold = painter.font();
    bold.setBold(true);
    bold.setPointSize(10);
    painter.setFont(bold);
    painter.setPen(Qt::black);
    const QFontMetrics fm(bold);
    // The room number goes in bold 10 pt at the top-left corner, with its baseline one ascent
    // down.
    painter.drawText(topLeft + QPoint(1, fm.ascent()), room->roomNo);
    const int half = m_cell / 2;
    // Only rooms whose status equals room_used show cardNum, drawn 8 pixels below the middle in
    // the application's window colour.
    if (room->status == codes.room_used) {
        painter.setPen(QApplication::palette().color(QPalette::Window)); // the system background colour
        painter.drawText(topLeft + QPoint(2, half + 8 + fm.ascent()), QString::number(room->cardNum));
    }
    if (s >= 0 && s < static_cast<int>(m_icons.size()))
        painter.drawPixmap(topLeft + QPoint(half - 9, half - 9), m_icons[static_cast<size_t>(s)]);
}

void RoomMapGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const int step = m_cell + kLineWidth;
    const QRect area = event->rect();
    // Only rows and columns touching the dirty rectangle are drawn. With a 50-pixel step, a rect
    // from y 120 to 219 gives rows 2 to 4, capped at the layout's last row.
    const int firstRow = std::max(0, area.top() / step);
    // With an empty layout the cap is 0, so cell (0, 0) still gets its background picture.
    const int lastRow = std::min(std::max(0, m_layout.rowCount() - 1), area.bottom() / step);
    const int firstCol = std::max(0, area.left() / step);
    const int lastCol = std::min(std::max(0, m_layout.columnCount() - 1), area.right() / step);
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int c = firstCol; c <= lastCol; ++c)
            drawCell(painter, cellRect(r, c).topLeft(), r, c);
    }
    // The frame is drawn after all cells so no neighbour covers it, and -1 in either field means
    // nothing is selected.
    if (m_selectedRow >= 0 && m_selectedColumn >= 0) {
        painter.setPen(QPen(QColor(0x1F, 0x3A, 0x93), kLineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cellRect(m_selectedRow, m_selectedColumn).adjusted(-1, -1, 0, 0));
    }
}

void RoomMapGrid::mousePressEvent(QMouseEvent* event)
{
    // Other buttons go to the base class, so a right click can still lead to a context menu event.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const auto [row, column] = cellAtPoint(event->position().toPoint());
    if (event->modifiers() & Qt::ControlModifier)
        Q_EMIT cellCtrlClicked(row, column);
    else
        Q_EMIT cellClicked(row, column);
}

void RoomMapGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const auto [row, column] = cellAtPoint(event->position().toPoint());
    Q_EMIT cellDoubleClicked(row, column);
}

void RoomMapGrid::contextMenuEvent(QContextMenuEvent* event)
{
    const auto [row, column] = cellAtPoint(event->pos());
    // The cell comes from the event's local position, while the global position is passed on for
    // placing a menu.
    Q_EMIT contextMenuAt(row, column, event->globalPos());
}
