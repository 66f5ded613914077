#include "services/AppcastNode.h"

#include <QXmlStreamReader>

QString AppcastNode::GetAttribute(const QString &name) const
{
    for (const auto &attribute : Attributes) {
        if (attribute.first.compare(name, Qt::CaseInsensitive) == 0)
            return attribute.second;
    }
    return QString();
}

const AppcastNode *AppcastNode::FindChild(const QString &name) const
{
    for (const AppcastNode &child : Children) {
        if (child.LocalName.compare(name, Qt::CaseInsensitive) == 0)
            return &child;
    }
    return nullptr;
}

bool AppcastNode::Parse(const QByteArray &xml, AppcastNode &document, QString &error)
{
    document = AppcastNode();
    QXmlStreamReader reader(xml);
    // Prefixes are kept as written: a feed that forgets to declare its
    // "sparkle" namespace is still read, as the feed's authors expect.
    reader.setNamespaceProcessing(false);

    // Open elements that are kept; `skipped` counts open ones below them.
    std::vector<AppcastNode> open;
    open.push_back(AppcastNode());
    int skipped = 0;
    bool collecting = false;  // the innermost kept element's first text is still running

    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::StartElement:
            collecting = false;
            if (skipped > 0 || int(open.size()) > kKeptDepth) {
                ++skipped;
                break;
            }
            {
                AppcastNode node;
                const QString name = reader.qualifiedName().toString();
                const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
                node.LocalName = colon >= 0 ? name.mid(colon + 1) : name;
                for (const QXmlStreamAttribute &attribute : reader.attributes())
                    node.Attributes.append({attribute.qualifiedName().toString(), attribute.value().toString()});
                open.push_back(std::move(node));
            }
            break;
        case QXmlStreamReader::EndElement:
            collecting = false;
            if (skipped > 0) {
                --skipped;
                break;
            }
            if (open.size() > 1) {
                AppcastNode done = std::move(open.back());
                open.pop_back();
                open.back().Children.push_back(std::move(done));
            }
            break;
        case QXmlStreamReader::Characters:
            if (skipped > 0)
                break;
            if (collecting) {
                open.back().FirstText += reader.text();
            } else if (!open.back().HasText && open.size() > 1) {
                open.back().HasText = true;
                open.back().FirstText = reader.text().toString();
                collecting = true;
            }
            break;
        default:
            // Comments and processing instructions end a text node.
            collecting = false;
            break;
        }
    }
    if (reader.hasError()) {
        error = reader.errorString();
        return false;
    }
    document = std::move(open.front());
    return true;
}
