// The ends a failed operation may leave besides the states before and after, named on the whole
// state of a document (wholeDocumentState): the change made with its record of undo lost, or with
// what is only drawn from the document left for later.
#pragma once

#include <regex>
#include <string>

namespace state_ends {

// The state with the undo manager empty, and the recorder's undo too where asked: the change
// made, its undo record lost (a push that fails after the change clears the undo manager, or
// both histories, and keeps the change).
inline std::string withUndoCleared(const std::string &s, bool recorderToo)
{
    static const std::regex counts("undo undo=\\d+ redo=\\d+"),
        events("^(events .*) undo=\\d+ redo=\\d+", std::regex::multiline),
        records("^(undo|redo) record .*\n", std::regex::multiline);
    const std::string t =
        std::regex_replace(std::regex_replace(s, records, ""), counts, "undo undo=0 redo=0");
    return recorderToo ? std::regex_replace(t, events, "$1 undo=0 redo=0") : t;
}

// The state without what is only drawn from the document (previews, the ants, the pixels of
// the display, work, clipping images and zoom caches; their sizes stay): a redraw that ran short
// after the change leaves those for later.
inline std::string withoutDrawing(const std::string &s)
{
    static const std::regex drawn("(^(layer|mask) \\d+ preview .*\n)|(^ants .*\n)",
                                  std::regex::multiline);
    static const std::regex pixels("^((display|clipping|work) \\d+x\\d+) [0-9a-f]{8}",
                                   std::regex::multiline);
    // A work image whose load ran short holds no layer, and the next stroke loads it again.
    static const std::regex loaded("^(work .* of layer -?\\d+) \\(\\d\\)", std::regex::multiline);
    static const std::regex coverage(" coverage (\\d+x\\d+) [0-9a-f]{8}");
    std::string t = std::regex_replace(std::regex_replace(s, drawn, ""), pixels, "$1");
    return std::regex_replace(std::regex_replace(t, loaded, "$1"), coverage, " coverage $1");
}

// The state with the work image's line taken from another state. An operation that paints
// through the work image loads its layer into it first (a seed fill fits the image to that
// layer); refused, it leaves the image holding that layer, or none, as the next step that paints
// would load it: loading the layer it held before again could ask for memory in the middle of the
// shortage.
inline std::string withWorkOf(const std::string &s, const std::string &from)
{
    static const std::regex work("^work \\d+x\\d+ .*$", std::regex::multiline);
    std::smatch line;
    if (!std::regex_search(from, line, work))
        return s;
    return std::regex_replace(s, work, line.str(0));
}

// Whether the state's work image is bound to its active layer.
inline bool workOnActiveLayer(const std::string &s)
{
    static const std::regex active("^layers count=\\d+ active=(-?\\d+)", std::regex::multiline),
        work("^work \\d+x\\d+ .*of layer (-?\\d+)", std::regex::multiline);
    std::smatch a, w;
    return std::regex_search(s, a, active) && std::regex_search(s, w, work) && a[1] == w[1];
}

} // namespace state_ends
