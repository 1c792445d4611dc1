/*
 * Reads a server reply into the status fields here and into Config, which receives the product,
 * version, updates and messages. A first SAX pass only measures the nesting, then the DOM document
 * is built, and then the five sections are read in a fixed order up to the first that is missing
 * or refused. What earlier sections stored stays stored when a later one fails, so a caller must
 * go by the result of parse. Unknown elements are skipped, and of repeated plain values the last
 * one wins.
 */
#include "reply/xmlparser.h"

#include "run/logging.h"

#include <QDomDocument>
#include <QDomElement>
#include <QXmlDefaultHandler>
#include <QXmlSimpleReader>

#include <optional>
#include <tuple>
#include <utility>

namespace Vellora {

namespace {

// Far deeper than any reply. The document builder recurses once per level
// and runs out of stack on a reply nested tens of thousands deep.
constexpr int kMaxDepth = 256;

// Qt marks its SAX reader as old, but it is the reader the document builder
// itself uses: only with it do both agree on what the document holds (the
// stream reader, for one, refuses encodings that the builder ignores).
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

// Stops the reader where the document first nests deeper than kMaxDepth.
class DepthGuard : public QXmlDefaultHandler
{
public:
    // Called for each opening tag. Returning false makes the reader give up at once, so the rest
    // of a deep document is not read.
    bool startElement(const QString&, const QString&, const QString&, const QXmlAttributes&) override
    {
        // The root counts as level 1, so 256 levels pass and the opening tag of the 257th stops
        // the reader.
        if (++depth <= kMaxDepth)
            return true;
        // Copied now, because the locator follows the reader and describes only the current
        // position.
        tooDeepAt = {locator->lineNumber(), locator->columnNumber()};
        return false;
    }
    bool endElement(const QString&, const QString&, const QString&) override
    {
        // Keeps depth a measure of nesting, not of the number of elements: a thousand siblings
        // under the root reach only level 2.
        --depth;
        return true;
    }
    // The reader hands over its locator before the first element, so startElement can rely on it.
    // The locator stays the reader's property.
    void setDocumentLocator(QXmlLocator* documentLocator) override { locator = documentLocator; }

    // Empty unless the limit was passed, which tells that stop apart from a syntax error.
    std::optional<std::pair<int, int>> tooDeepAt;  // line and column

private:
    QXmlLocator* locator = nullptr;
    int depth = 0;
};

// Finds, without building anything, where the document first nests deeper
// than kMaxDepth. A document malformed before that passes: the builder
// reports it.
bool isNestedTooDeep(const QString& xml, int* line, int* column)
{
    QXmlInputSource source;
    source.setData(xml);
    QXmlSimpleReader reader;
    // As the builder reads a document without namespace processing.
    reader.setFeature(QStringLiteral("http://xml.org/sax/features/namespaces"), false);
    reader.setFeature(QStringLiteral("http://xml.org/sax/features/namespace-prefixes"), true);
    // The reader keeps only a pointer to the guard, so the guard must live until parse returns.
    DepthGuard guard;
    reader.setContentHandler(&guard);
    // The result is not used, since false can mean a malformed document as well as one nested too
    // deep. Only tooDeepAt tells which.
    reader.parse(&source);
    if (!guard.tooDeepAt)
        return false;
    // Both are written only on this path; otherwise the caller's values stay as they were.
    std::tie(*line, *column) = *guard.tooDeepAt;
    return true;
}

QT_WARNING_POP

void logUnreadable(const QString& why, int line, int column)
{
    Logging() << "ERROR: " << why << "(Line " << line << " - Column " << column << ")";
}

// A text that is not a base-10 number reads as 0.
int integerValue(const QDomElement& element)
{
    return element.text().toInt(nullptr, 10);
}

// Only the number 1 sets a flag: "true", "yes" and 2 all read as false.
bool flagValue(const QDomElement& element)
{
    return integerValue(element) == 1;
}

// Calls read(name, element) for each element child of node, in document order.
template <typename Reader>
void forEachChildElement(const QDomNode& node, Reader read)
{
    // Text and comments between the elements are passed over. Only direct children are visited, so
    // a reader that needs a deeper level calls this again on the child.
    for (QDomElement child = node.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        read(child.tagName(), child);
}

}  // namespace

// The parser writes its results to config during parse, so config must still exist then.
XmlParser::XmlParser(QObject* parent, Config* config) : QObject(parent), config(config) {}

XmlParser::~XmlParser() = default;

bool XmlParser::parse(const QString& xml)
{
    // Each call starts with a new document, but status, statusString and config are not reset here
    // and keep what an earlier call stored.
    doc = std::make_unique<QDomDocument>();
    QString errorText;
    int line = 0;
    int column = 0;
    // Must come before setContent, whose recursion this check bounds.
    if (isNestedTooDeep(xml, &line, &column)) {
        logUnreadable(QStringLiteral("nested more than %1 elements deep").arg(kMaxDepth), line, column);
        return false;
    }
    // With namespace processing off, tagName gives each name as written, including any prefix, and
    // the comparisons below rely on that.
    if (!doc->setContent(xml, false, &errorText, &line, &column)) {
        logUnreadable(errorText, line, column);
        return false;
    }
    // The order matters: a reply for another product is refused before its version, updates or
    // messages reach config.
    return parseStatus() && parseProduct() && parseVersion() && parseUpdates() && parseMessages();
}

// Finds a section whether it is the root itself or lies at any depth below it. Of several with the
// same name, the first in document order is taken. When there is none, item(0) is a null node and
// the result a null element, which the callers test for.
QDomElement XmlParser::section(const QString& name) const
{
    const QDomElement root = doc->documentElement();
    if (root.tagName() == name)
        return root;
    return doc->elementsByTagName(name).item(0).toElement();
}

// Fails only when the section is missing. A status without a code or message element leaves that
// field unchanged, and a code that is not a number becomes 0.
bool XmlParser::parseStatus()
{
    const QDomElement element = section(QStringLiteral("status"));
    if (element.isNull())
        return false;
    forEachChildElement(element, [this](const QString& name, const QDomElement& child) {
        if (name == QLatin1String("code"))
            status = integerValue(child);
        else if (name == QLatin1String("message"))
            statusString = child.text();
    });
    Logging() << "STATUS:" << status;
    Logging() << "STATUS_MESSAGE:" << statusString;
    return true;
}

bool XmlParser::parseProduct()
{
    const QDomElement element = section(QStringLiteral("product"));
    if (element.isNull())
        return false;
    // Filled separately and handed to config only at the end, so a refused reply leaves the
    // product in config untouched.
    Product product;
    // An empty expected code accepts whatever product the reply names.
    const QString expectedCode = config->getProductCode();
    // A plain loop rather than forEachChildElement, because a wrong code must return from this
    // method, which a callback could not do.
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = child.tagName();
        if (name == QLatin1String("name")) {
            product.setName(child.text());
        } else if (name == QLatin1String("image")) {
            product.setIconUrl(child.text());
        } else if (name == QLatin1String("code")) {
            // A reply for another product than the one asked about is not ours.
            if (!expectedCode.isEmpty() && expectedCode != child.text())
                return false;
            product.setCode(child.text());
        }
    }
    config->setProduct(product);
    return true;
}

// Finds the section and stores the result; the overload that takes a node does the reading and
// touches no shared state.
bool XmlParser::parseVersion()
{
    const QDomElement element = section(QStringLiteral("version"));
    if (element.isNull())
        return false;
    config->setVersion(parseVersion(element));
    return true;
}

// An empty section is a valid answer that offers nothing, while a missing one fails the parse. The
// updates reach config in document order.
bool XmlParser::parseUpdates()
{
    const QDomElement element = section(QStringLiteral("updates"));
    if (element.isNull())
        return false;
    forEachChildElement(element, [this](const QString& name, const QDomElement& child) {
        if (name == QLatin1String("update"))
            config->addUpdate(parseUpdate(child));
    });
    return true;
}

// Read last, so when this section is missing parse returns false although everything before it is
// already in config.
bool XmlParser::parseMessages()
{
    const QDomElement element = section(QStringLiteral("messages"));
    if (element.isNull())
        return false;
    forEachChildElement(element, [this](const QString& name, const QDomElement& child) {
        if (name == QLatin1String("message"))
            config->addMessage(parseMessage(child));
    });
    return true;
}

// Serves both the version section and the target element of an update, which have the same
// children. A missing child leaves its text empty.
ProductVersion XmlParser::parseVersion(const QDomNode& node)
{
    ProductVersion version;
    forEachChildElement(node, [&version](const QString& name, const QDomElement& child) {
        if (name == QLatin1String("code"))
            version.setCode(child.text());
        else if (name == QLatin1String("name"))
            version.setName(child.text());
        else if (name == QLatin1String("version"))
            version.setVersion(child.text());
    });
    return version;
}

// Elements that are absent keep the defaults of Update: without a type element the type stays 1,
// whereas a type such as "abc" is read as 0. Links and commands are stored as written, with their
// placeholders unresolved.
Update XmlParser::parseUpdate(const QDomNode& node)
{
    Update update;
    forEachChildElement(node, [&update](const QString& name, const QDomElement& child) {
        if (name == QLatin1String("title"))
            update.setTitle(child.text());
        else if (name == QLatin1String("code"))
            update.setCode(child.text());
        else if (name == QLatin1String("description"))
            update.setDescription(child.text());
        else if (name == QLatin1String("type"))
            update.setType(integerValue(child));
        else if (name == QLatin1String("file"))
            update.setDownloadLink(child.text());
        else if (name == QLatin1String("command"))
            update.setCommand(child.text());
        else if (name == QLatin1String("commandline"))
            update.setCommandLine(child.text());
        else if (name == QLatin1String("requires_admin"))
            update.setRequiresAdmin(flagValue(child));
        else if (name == QLatin1String("mandatory"))
            update.setMandatory(flagValue(child));
        else if (name == QLatin1String("checksum"))
            forEachChildElement(child, [&update](const QString& part, const QDomElement& value) {
                // The algorithm may come from here or from checksum_algorithm beside it. Both set
                // the same field, so the one later in the document counts.
                if (part == QLatin1String("value"))
                    update.setChecksum(value.text());
                else if (part == QLatin1String("type"))
                    update.setChecksumAlg(value.text());
            });
        else if (name == QLatin1String("checksum_algorithm"))
            update.setChecksumAlg(child.text());
        else if (name == QLatin1String("signature"))
            update.setSignature(child.text());
        else if (name == QLatin1String("file_size"))
            update.setFileSize(child.text());
        else if (name == QLatin1String("target"))
            update.setTargetVersion(parseVersion(child));
    });
    return update;
}

// The link is stored as written; its placeholders are resolved when getLink is called. Without an
// external_link element the message is not marked to open externally.
Message XmlParser::parseMessage(const QDomNode& node)
{
    Message message;
    forEachChildElement(node, [&message](const QString& name, const QDomElement& child) {
        if (name == QLatin1String("title"))
            message.setTitle(child.text());
        else if (name == QLatin1String("code"))
            message.setCode(child.text());
        else if (name == QLatin1String("message"))
            message.setMessage(child.text());
        else if (name == QLatin1String("link"))
            message.setLink(child.text());
        else if (name == QLatin1String("external_link"))
            message.setOpenExternal(flagValue(child));
    });
    return message;
}

}  // namespace Vellora
