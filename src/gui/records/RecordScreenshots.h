#pragma once

#include <functional>

class QImage;
class QWidget;
class Tform_main;

// Pictures of the opening-record screens with sample data (a collection of a few records, a PDA
// file loaded) and the first page of each opening-record report. shoot saves a widget under a
// name, saveImage an image; both report whether they could.
struct RecordPictures
{
    std::function<bool(QWidget* screen, const char* name)> shoot;
    std::function<bool(const QImage& image, const char* name)> saveImage;
};
bool renderRecordScreens(Tform_main& main, const RecordPictures& pictures);
