/*
 * Runs ReadXmlGradients on small SVG documents written to a scratch folder and compares the
 * outcome with values worked out by hand. Read writes, opens and parses one document; Gradients
 * turns its result into a single string, either the gradients in order or the fault with its
 * place, so a table of cases can state what it expects as plain text. The color test and the
 * external entity test call Read themselves, as one needs the inherited colors and the other puts
 * more files in the folder. No test leaves anything for another, so their order does not matter.
 */
#include "xml_reading.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

// The content is a std::string because the UTF-16 tests pass bytes that include zeros, which would
// end a C string. EXPECT_TRUE only records a failed open: the parse still runs, as ASSERT_TRUE
// cannot be used in a function that returns a value.
GradientsRead Read(ScratchFolder& folder, const std::string& content) {
    InputFile file;
    EXPECT_TRUE(file.Open(folder.Write("drawing.svg", content).c_str()));
    return ReadXmlGradients(file, GradientKinds());
}

// The gradients, or the fault.
std::string Gradients(const std::string& content) {
    ScratchFolder folder;
    GradientsRead read = Read(folder, content);
    // A fault hides any gradients read before it. A document with neither gives an empty string.
    if (!read.fault.empty()) return "fault: " + read.fault;
    std::string text;
    // The space goes in only between gradients, so one gradient alone has none around it.
    for (const c_xml& gradient : read.root.childs) text += (text.empty() ? "" : " ") + Describe(gradient);
    return text;
}

const std::string kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
// The notation of Describe: the name, the attributes in brackets with | between them, then the
// children in braces. Several layouts below must all come to this same text.
const std::string kAB =
    "linearGradient[id=a]{stop[offset=0|style=stop-color:#fff]} linearGradient[id=b]{stop[offset=1]}";

TEST(XmlReading, Layouts) {
    struct Case {
        const char* layout;
        std::string content;
        std::string gradients;
    };
    // Some rows hold traps. The stop inside CDATA is text, so reading it as markup would add a
    // third stop. &#97; is "a" and &#x31; is "1". The Latin-1 byte E9 comes back as the UTF-8
    // bytes C3 A9. An undeclared prefix, as in sodipodi:stop, is no fault, but such an element
    // does not count as a stop: a gradient whose only child is x:stop is dropped. The nested
    // "inner" appears twice, as a bare child of "outer" and then as an entry of its own with its
    // stop.
    const Case cases[] = {
        {"one line",
         kSvg + "<defs><linearGradient id=\"a\"><stop offset=\"0\" style=\"stop-color:#fff\"/></linearGradient>"
                "<linearGradient id=\"b\"><stop offset=\"1\"></stop></linearGradient></defs></svg>",
         kAB},
        {"the editor's layout",
         "<?xml version=\"1.0\"?>\n" + kSvg +
             "\n  <defs\n     id=\"defs1\">\n    <linearGradient\n       id=\"a\">\n      <stop\n"
             "         offset=\"0\"\n         style=\"stop-color:#fff\" />\n    </linearGradient>\n"
             "    <linearGradient\n       id=\"b\">\n      <stop\n         offset=\"1\" />\n"
             "    </linearGradient>\n  </defs>\n</svg>\n",
         kAB},
        {"comments, PIs, text and CDATA skipped",
         kSvg + "<defs><!-- Gradient --><?pi x?><linearGradient id=\"a\">text<![CDATA[<stop/>]]><!--c-->"
                "<stop offset=\"0\" style=\"stop-color:#fff\"/><?x?></linearGradient>"
                "<linearGradient id=\"b\"><stop offset=\"1\"/></linearGradient></defs></svg>",
         kAB},
        {"entities and character references resolved",
         "<!DOCTYPE svg [<!ENTITY white \"#fff\"><!ENTITY z \"0\">]>" + kSvg +
             "<linearGradient id=\"&#97;\"><stop offset=\"&z;\" style=\"stop-color:&white;\"/></linearGradient>"
             "<linearGradient id=\"b\"><stop offset=\"&#x31;\"/></linearGradient></svg>",
         kAB},
        {"prefixed elements: SVG's by their local names",
         "<s:svg xmlns:s=\"http://www.w3.org/2000/svg\"><s:defs><s:linearGradient id=\"a\"><s:stop offset=\"0\"/>"
         "</s:linearGradient></s:defs></s:svg>",
         "linearGradient[id=a]{stop[offset=0]}"},
        {"no namespace declared", "<svg><linearGradient id=\"a\"><stop/></linearGradient></svg>",
         "linearGradient[id=a]{stop[]}"},
        {"other namespaces not gradients, nor stops, but children",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:x=\"urn:x\"><x:linearGradient id=\"no\"><stop/>"
         "</x:linearGradient><g xmlns=\"urn:y\"><linearGradient id=\"no2\"><stop/></linearGradient></g>"
         "<linearGradient id=\"a\"><x:stop x:k=\"v\"/><sodipodi:stop/><stop/></linearGradient>"
         "<linearGradient id=\"no\"><x:stop/></linearGradient></svg>",
         "linearGradient[id=a]{x:stop[x:k=v] sodipodi:stop[] stop[]}"},
        {"anywhere: nested in groups, outside defs, inside another gradient, in document order",
         kSvg + "<g><g><linearGradient id=\"outer\"><stop/><linearGradient id=\"inner\"><stop/>"
                "</linearGradient></linearGradient></g></g><linearGradient id=\"none\"/>"
                "<linearGradient id=\"empty\">text</linearGradient><defs><linearGradient id=\"last\"><stop/>"
                "</linearGradient></defs></svg>",
         "linearGradient[id=outer]{stop[] linearGradient[id=inner]} linearGradient[id=inner]{stop[]} "
         "linearGradient[id=last]{stop[]}"},
        {"a gradient without stops goes, the gradients inside it stay",
         kSvg + "<linearGradient id=\"outer\"><title/><linearGradient id=\"inner\"><stop/></linearGradient>"
                "</linearGradient></svg>",
         "linearGradient[id=inner]{stop[]}"},
        {"Latin-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + kSvg +
             "<linearGradient id=\"caf\xe9\"><stop/></linearGradient></svg>",
         "linearGradient[id=caf\xc3\xa9]{stop[]}"},
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the label tells which row
    // failed.
    for (const Case& c : cases) EXPECT_EQ(Gradients(c.content), c.gradients) << c.layout;
}

// A declaration holds for its element and what is inside it: an inner one
// hides an outer one of the same prefix until the inner element ends.
TEST(XmlReading, NamespaceDeclarationsShadowAndComeBack) {
    const std::string svg = "http://www.w3.org/2000/svg";
    // Builds a gradient that has a stop, so that only its namespace can keep it out of the result.
    // The ids starting with "no" mark those that must be missing.
    auto gradient = [](const std::string& element, const std::string& id) {
        return "<" + element + " id=\"" + id + "\"><stop/></" + element + ">";
    };
    struct Case {
        const char* label;
        std::string content;
        std::string gradients;
    };
    // In the second row the default namespace goes from urn:x to none, to urn:y, back to none and
    // back to urn:x. No namespace counts as SVG, which lets "a" and "c" in, while "no3" stays out
    // because the prefix s ended with the inner g. In the third row the declaration applies to the
    // very element that carries it, so its attributes have to be looked at before its name is
    // judged.
    const Case cases[] = {
        {"a prefix bound again inside, and back outside",
         "<s:svg xmlns:s=\"" + svg + "\"><s:g xmlns:s=\"urn:x\">" + gradient("s:linearGradient", "no") +
             "<s:g xmlns:s=\"" + svg + "\">" + gradient("s:linearGradient", "a") + "</s:g>" +
             gradient("s:linearGradient", "no2") + "</s:g>" + gradient("s:linearGradient", "b") + "</s:svg>",
         "linearGradient[id=a]{stop[]} linearGradient[id=b]{stop[]}"},
        {"the default namespace, taken back by xmlns=\"\"",
         "<svg xmlns=\"urn:x\">" + gradient("linearGradient", "no") + "<g xmlns=\"\">" +
             gradient("linearGradient", "a") + "<g xmlns=\"urn:y\" xmlns:s=\"" + svg + "\">" +
             gradient("linearGradient", "no2") + gradient("s:linearGradient", "b") + "</g>" +
             gradient("linearGradient", "c") + gradient("s:linearGradient", "no3") + "</g>" +
             gradient("linearGradient", "no4") + "</svg>",
         "linearGradient[id=a]{stop[]} linearGradient[id=b]{stop[]} linearGradient[id=c]{stop[]}"},
        {"a declaration on the element itself, gone after it",
         "<svg><linearGradient xmlns=\"urn:x\" id=\"no\"><stop/></linearGradient>" + gradient("linearGradient", "a") +
             "</svg>",
         "linearGradient[id=a]{stop[]}"},
    };
    for (const Case& c : cases) EXPECT_EQ(Gradients(c.content), c.gradients) << c.label;
}

// What the elements around each gradient pass on as their color: the
// innermost one's own (style before attribute), inherit and currentColor
// passing the outer one's on, invalid ones and other properties ending in
// "color" ignored; none outside.
TEST(XmlReading, EachGradientInheritsTheColorAroundIt) {
    ScratchFolder folder;
    // All the gradients have the same id, which must not merge them: the result is matched by
    // position.
    const std::string gradient = "<linearGradient id=\"x\"><stop/></linearGradient>";
    const GradientsRead read =
        Read(folder, "<svg xmlns=\"http://www.w3.org/2000/svg\">" + gradient + "<g color=\"#00ff00\">" + gradient +
                         "<g style=\"fill:red;color:blue\" color=\"yellow\">" + gradient + "</g>" +
                         "<g style=\"stop-color:red;flood-color:red\">" + gradient + "</g>" +
                         "<g style=\"fill:red; COLOR :aqua\">" + gradient + "</g>" +
                         "<g color=\"inherit\"><g style=\"color:currentColor\">" + gradient + "</g></g>" +
                         "<g color=\"no colour\">" + gradient + "</g><g color=\"initial\">" + gradient + "</g></g>" +
                         gradient + "</svg>");
    // In document order. The property name matches in any case and with spaces around it (" COLOR
    // :aqua"), "initial" gives black, and the last gradient, after the group has closed, is back
    // to the empty string.
    EXPECT_EQ(read.inheritedColours,
              (std::vector<std::string>{"", "#00ff00", "blue", "#00ff00", "aqua", "#00ff00", "#00ff00", "black", ""}));
    // The two lists run in parallel, so the color at an index belongs to the gradient at that
    // index.
    EXPECT_EQ(read.root.childs.size(), read.inheritedColours.size());
}

TEST(XmlReading, Utf16) {
    const std::string text = "<svg><linearGradient id=\"z\xc5\x82oty\"><stop/></linearGradient></svg>";
    // The document is put together as 16-bit units and then split into bytes by hand. Widening
    // char by char is right only for ASCII, so the one other letter is added as a unit of its own.
    std::u16string units;
    for (char c : std::string("<svg><linearGradient id=\"z")) units += static_cast<char16_t>(c);
    units += u'\u0142';
    for (char c : std::string("oty\"><stop/></linearGradient></svg>")) units += static_cast<char16_t>(c);
    std::string bytes = "\xff\xfe";  // a little-endian byte order mark
    // Low byte first, to agree with the mark: U+0142 becomes 42 01. The reader must hand it back
    // as UTF-8, C5 82.
    for (char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    EXPECT_EQ(Gradients(bytes), "linearGradient[id=z\xc5\x82oty]{stop[]}");
}

// The units in either byte order, a byte-order mark first if asked for.
std::string Utf16Bytes(std::u16string_view units, bool bigEndian, bool mark) {
    std::string bytes;
    // The mark goes through the same byte swap as the text, so it comes out as FE FF in big-endian
    // and FF FE in little-endian. Both branches make a std::u16string, which the loop keeps alive
    // until it ends.
    for (char16_t unit : mark ? u"\xFEFF" + std::u16string(units) : std::u16string(units)) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        // For the unit D800, big-endian gives D8 00 and little-endian 00 D8.
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// An unpaired surrogate is refused before expat sees it, at its place as
// expat counts places (a surrogate pair, and a byte-order mark, is one
// column; CR LF one line end); a pair cut by a read is whole.
TEST(XmlReading, UnpairedUtf16SurrogatesAreFaults) {
    const std::string unpaired = "not well-formed (unpaired UTF-16 surrogate)";
    const std::u16string gradient = u"<linearGradient id=\"a\"><stop/></linearGradient>";
    // Text that puts what follows it at the given byte of the document.
    auto paddingTo = [](std::size_t byte, std::size_t before) { return std::u16string((byte - before) / 2, u' '); };
    // Padding places a surrogate relative to this size. Were it 4096, paddingTo(4094, 12) would
    // give 2041 spaces, the surrogate would start at byte 4094, and its column would be 4094 / 2 +
    // 1 = 2048. A high surrogate there cannot be judged until the next unit is known.
    const std::size_t read = InputFile::kReadSize;
    const std::u16string svg = u"<svg>";  // 10 bytes, 12 with the mark
    struct Case {
        const char* label;
        std::u16string units;
        bool mark;
        std::string result;
    };
    // Columns count from 1. In the first row 26 characters precede the surrogate, so it is at
    // column 27, or 28 with the mark. The literals are split after \xD800 because the b that
    // follows would be taken as another hex digit. In the mismatched tag row the surrogate is at
    // column 13, yet the tag at column 11 must be the one reported.
    const Case cases[] = {
        {"a lone high surrogate",
         u"<svg><linearGradient id=\"a\xD800"
         u"b\"><stop/></linearGradient></svg>",
         true, "fault: line 1, column 28: " + unpaired},
        {"without a mark",
         u"<svg><linearGradient id=\"a\xD800"
         u"b\"><stop/></linearGradient></svg>",
         false, "fault: line 1, column 27: " + unpaired},
        {"a lone low one, after line ends and a pair",
         u"<svg>\r\n\r\n\n\U0001F600<g id=\"\xDC00\"/>" + gradient + u"</svg>", false,
         "fault: line 4, column 9: " + unpaired},
        {"a high one last", u"<svg>" + gradient + u"</svg>\xD800", true, "fault: line 1, column 60: " + unpaired},
        {"a high one before another", u"<svg id=\"\xD800\xD800\xDC00\"/>", false,
         "fault: line 1, column 10: " + unpaired},
        {"a fault before it comes first", u"<svg><a></b>\xD800</svg>", false,
         "fault: line 1, column 11: mismatched tag"},
        {"a pair cut by a read", svg + paddingTo(read - 2, 12) + u"\U0001F600" + gradient + u"</svg>", true,
         "linearGradient[id=a]{stop[]}"},
        {"a unit cut by a read", svg + paddingTo(read - 3, 12) + u"\U0001F600" + gradient + u"</svg>", true,
         "linearGradient[id=a]{stop[]}"},
        {"a lone high one last in a read", svg + paddingTo(read - 2, 12) + u"\xD800" + gradient + u"</svg>", true,
         "fault: line 1, column " + std::to_string((read - 2) / 2 + 1) + ": " + unpaired},
        {"pairs", u"<svg><linearGradient id=\"\U0001F600\U0010FFFD\"><stop/></linearGradient></svg>", true,
         "linearGradient[id=\xF0\x9F\x98\x80\xF4\x8F\xBF\xBD]{stop[]}"},
    };
    for (const Case& c : cases) {
        // Both byte orders must give the same result, since places are counted in characters and
        // not in bytes.
        for (bool bigEndian : {false, true}) {
            EXPECT_EQ(Gradients(Utf16Bytes(c.units, bigEndian, c.mark)), c.result)
                << c.label << (bigEndian ? ", big-endian" : ", little-endian");
        }
    }
}

TEST(XmlReading, FaultsNameTheirLineAndColumn) {
    // The column is where the offending item starts: in the first row the name after "</", in the
    // fourth the second a, in the last the encoding's name. A document that ends too early is
    // reported just past its last character, so 52 characters give column 53.
    const std::pair<std::string, std::string> cases[] = {
        {"<svg>\n  <defs></svg>", "fault: line 2, column 11: mismatched tag"},
        {"", "fault: line 1, column 1: no element found"},
        {"<svg><linearGradient id=\"a\"><stop/></linearGradient>", "fault: line 1, column 53: no element found"},
        {"<svg a=\"1\" a=\"2\"/>", "fault: line 1, column 12: duplicate attribute"},
        {"<svg>&undefined;</svg>", "fault: line 1, column 6: undefined entity"},
        {"<?xml version=\"1.0\" encoding=\"EBCDIC-X\"?><svg/>", "fault: line 1, column 31: unknown encoding"},
    };
    for (const auto& [content, fault] : cases) EXPECT_EQ(Gradients(content), fault) << content;
}

// Nothing beyond the drawing is read: were the external subset or entity
// loaded, the gradient would gain a default attribute or the document would
// break.
TEST(XmlReading, NoExternalEntityOrSubsetIsLoaded) {
    ScratchFolder folder;
    // Both files really exist and are named by the paths that Write returns. Otherwise a load that
    // was tried and failed could pass for one that was never tried.
    const std::string dtd = folder.Write("x.dtd", "<!ATTLIST linearGradient added CDATA \"yes\">");
    const std::string broken = folder.Write("broken.xml", "<unclosed");
    // The entity is referenced inside the gradient, where it must add no child and raise no fault.
    const std::string content = "<!DOCTYPE svg SYSTEM \"" + dtd + "\" [<!ENTITY ext SYSTEM \"" + broken +
                                "\">]><svg><linearGradient id=\"a\"><stop/>&ext;</linearGradient></svg>";
    GradientsRead read = Read(folder, content);
    EXPECT_EQ(read.fault, "");
    // ASSERT stops the test here, as childs[0] below would be out of range on an empty list.
    ASSERT_EQ(read.root.childs.size(), 1u);
    EXPECT_EQ(Describe(read.root.childs[0]), "linearGradient[id=a]{stop[]}");
}

// Each entity is ten references to the one before, so a11 stands for 10 to the power 11 copies of
// a0, from a document of less than a kilobyte. Without a refusal the parser would try to build
// that whole value for the id.
TEST(XmlReading, EntityAmplificationIsRefused) {
    std::string entities = "<!ENTITY a0 \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\">";
    for (int i = 1; i < 12; ++i) {
        std::string previous = "&a" + std::to_string(i - 1) + ";";
        std::string value;
        for (int k = 0; k < 10; ++k) value += previous;
        entities += "<!ENTITY a" + std::to_string(i) + " \"" + value + "\">";
    }
    std::string fault = Gradients("<!DOCTYPE svg [" + entities + "]><svg><linearGradient id=\"&a11;\"><stop/>" +
                                  "</linearGradient></svg>");
    // Only the prefix and one word are checked, leaving the place and the rest of the wording
    // free.
    EXPECT_NE(fault.find("fault: "), std::string::npos);
    EXPECT_NE(fault.find("amplification"), std::string::npos) << fault;
}

}  // namespace
