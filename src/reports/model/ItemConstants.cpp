#include "reports/model/ItemConstants.h"

#include "reports/model/MetadataArray.h"

#include <QHash>
#include <QMutex>
#include <QPair>

namespace QMR_Zadaru {

namespace {

struct Store {
    QMutex lock;
    // Never removed, so the characters and objects stay where they are.
    QHash<QString, QString> texts;
    QHash<QPair<QString, QString>, std::shared_ptr<IMetadata>> marks;
};

Store &store()
{
    // Never destroyed: an uncounted copy may be read by anything freed after
    // it (a page held by a static, a thread ending late).
    static Store *const kept = new Store;
    return *kept;
}

}  // namespace

QString ItemConstants::Text(const QString &text)
{
    if (text.isEmpty() || text.size() > kLongestText || Uncounted(text))
        return text;
    Store &s = store();
    QMutexLocker locker(&s.lock);
    auto found = s.texts.constFind(text);
    if (found == s.texts.constEnd()) {
        if (s.texts.size() >= kMostTexts)
            return text;
        // A copy of its own: the caller's may be a part of a larger text
        // or change later.
        found = s.texts.insert(text, QString(text.constData(), text.size()));
    }
    // Its characters end with the terminating nil, as any text's do.
    return QString::fromRawData(found->constData(), found->size());
}

std::shared_ptr<IMetadata> ItemConstants::Mark(const QString &name, const QString &value)
{
    auto make = [&] { return std::make_shared<MetadataArray>(std::vector<Pair>{Pair{name, value}}); };
    if (name.size() > kLongestText || value.size() > kLongestText)
        return make();
    Store &s = store();
    QMutexLocker locker(&s.lock);
    const QPair<QString, QString> key(name, value);
    auto found = s.marks.constFind(key);
    if (found == s.marks.constEnd()) {
        if (s.marks.size() >= kMostMarks)
            return make();
        found = s.marks.insert(key, make());
    }
    // Owning nothing: copies count nothing, and the store holds the mark.
    return std::shared_ptr<IMetadata>(std::shared_ptr<void>(), found->get());
}

bool ItemConstants::Uncounted(const QString &text)
{
    return !text.isNull() && !text.data_ptr().isMutable();
}

}  // namespace QMR_Zadaru
