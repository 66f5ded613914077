#pragma once

#include "browser/screenshots/ImageSetList.h"
#include "browser/timeline/MaskedPicture.h"
#include "browser/timeline/tbTimelineSlider.h"

#include <QStringList>

// Capture lists and drawing-log capture for the slider tests.
namespace SliderTestSupport {

// A list with the placeholder and one capture per given second count.
inline SharedImageSetList ListOfSeconds(std::initializer_list<qint64> seconds)
{
    auto list = std::make_shared<ImageSetList>(ImageSetList::WithPlaceholder());
    for (qint64 s : seconds) {
        ImageSet set;
        set.Seconds = s;
        list->AppendSet(set);
        list->AppendFile(u"x_disp-1_pos0x0.jpg", 1, ImageSet::Point{});
    }
    return list;
}

// Counts the slider's ValueChange events.
struct ChangeCounter {
    explicit ChangeCounter(tbTimelineSlider &slider)
    {
        QObject::connect(&slider, &tbTimelineSlider::ValueChange, &slider, [this] { ++count_; });
    }
    int count() const { return count_; }
    int count_ = 0;
};

// Notes every picture drawing call made while it lives.
class DrawingLog {
public:
    DrawingLog() { MaskedPicture::SetDrawingLog(&calls); }
    ~DrawingLog() { MaskedPicture::SetDrawingLog(nullptr); }
    bool Has(const QString &line) const { return calls.contains(line); }
    QStringList With(const QString &prefix) const
    {
        QStringList out;
        for (const QString &c : calls)
            if (c.startsWith(prefix))
                out << c;
        return out;
    }
    QStringList calls;
};

}  // namespace SliderTestSupport
