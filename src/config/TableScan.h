#pragma once

#include <cstddef>
#include <string_view>

// One pass over the text of a table that hands over the cells of every "item" element as it reads
// them, without building a document. It reads the shape tables have: an optional XML declaration
// naming UTF-8 (or none), elements with attributes, text, comments and CDATA inside elements, the
// five predefined entities. On anything else it stops and answers Declined, and the caller reads the
// text the full way (the parsed document), which also gives the error of a malformed text: whatever
// this pass reads, the document would read to the same cells.
namespace TableScan {

struct Cell {
    std::string_view name;
    std::string_view value;  // with entities replaced and tabs and line breaks as spaces
};

class RowSink {
public:
    // The cells of one row in document order; `offset` is where its element starts in the text, and
    // `sameColumns` tells that the cells have the names of the last row's, in the same order. The
    // views stay valid until the scan returns.
    virtual void Row(const Cell* cells, std::size_t count, std::size_t offset, bool sameColumns) = 0;

protected:
    ~RowSink() = default;
};

enum class Outcome {
    Read,      // the whole text was read: the sink has every row
    Declined,  // the text has something this pass leaves to the document; the sink saw some rows
};

Outcome Scan(std::string_view text, RowSink& sink);

}  // namespace TableScan
