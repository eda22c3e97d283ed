/*
 * Checks that a byte buffer is one strict DER SEQUENCE. der_strict_problem reads the outer header,
 * then Reader::run walks every child, with header requiring shortest-form lengths that fit inside
 * their parent. The walk descends into constructed elements and into BIT or OCTET STRING content
 * that looks like DER. Reader::parses is a loose pre-check run on a separate probe, so its
 * failures never overwrite the reported problem. The first failure stops the walk and leaves its
 * message, with a byte offset, in problem.
 */
#include "der_strict.h"

namespace {

struct Reader {
    const std::uint8_t* data;
    std::string problem;

    bool fail(std::size_t at, const char* what) {
        problem = std::string(what) + " at byte " + std::to_string(at);
        return false;
    }

    // One element at pos inside [pos, end): its content range.
    bool header(std::size_t pos, std::size_t end, std::size_t* content, std::size_t* length) {
        if (end - pos < 2)
            return fail(pos, "element header cut short");
        // Tag numbers of 31 and above need extra tag bytes, and these are refused outright.
        if ((data[pos] & 0x1F) == 0x1F)
            return fail(pos, "multi-byte tag");
        const std::uint8_t first = data[pos + 1];
        std::size_t at = pos + 2;
        std::size_t value = first;
        if (first == 0x80 || first == 0xFF)
            return fail(pos, "indefinite or reserved length");
        // Long form: the low seven bits give the count of length bytes, at most four. For example,
        // 81 80 gives length 128, with content starting three bytes after pos.
        if (first > 0x80) {
            const std::size_t count = first & 0x7Fu;
            if (count > 4 || end - at < count)
                return fail(pos, "long length cut short or too wide");
            if (data[at] == 0)
                return fail(pos, "long length with a leading zero");
            value = 0;
            for (std::size_t i = 0; i < count; ++i)
                value = (value << 8) | data[at + i];
            at += count;
            // A length below 128 must use the one-byte short form, so 81 7F is refused.
            if (value < 0x80)
                return fail(pos, "long form for a short length");
        }
        // The subtraction cannot wrap, because at <= end holds in both forms after the checks
        // above.
        if (end - at < value)
            return fail(pos, "length runs past its parent");
        *content = at;
        *length = value;
        return true;
    }

    // True when [pos, end) is a complete run of elements (no check of their
    // rules): used to decide whether string content holds DER.
    bool parses(std::size_t pos, std::size_t end) {
        // A fresh reader keeps this loose pass from writing to problem.
        Reader probe{data, {}};
        while (pos < end) {
            std::size_t content = 0, length = 0;
            if (!probe.header(pos, end, &content, &length))
                return false;
            if ((data[pos] & 0x20) != 0 && !probe.parses(content, content + length))
                return false;
            pos = content + length;
        }
        return true;
    }

    bool run(std::size_t pos, std::size_t end, bool skip_last_child) {
        while (pos < end) {
            std::size_t content = 0, length = 0;
            if (!header(pos, end, &content, &length))
                return false;
            const std::uint8_t tag = data[pos];
            const std::size_t next = content + length;
            // Only the element ending exactly at end counts as last, which is the one
            // skip_last_child exempts.
            const bool last = next == end;
            if (tag == 0x02) {
                if (length == 0)
                    return fail(pos, "empty INTEGER");
                // A leading 00 is allowed only before a byte with its top bit set, and a leading
                // FF only before one without it. So 02 02 00 80 passes and 02 02 00 7F fails.
                if (length > 1 && ((data[content] == 0x00 && data[content + 1] < 0x80) ||
                                   (data[content] == 0xFF && data[content + 1] >= 0x80)))
                    return fail(pos, "INTEGER not minimal");
            } else if ((tag & 0x20) != 0) {
                if (!run(content, next, false))
                    return false;
            } else if (!(skip_last_child && last)) {
                // Strings that hold DER: BIT STRING after its unused-bits byte.
                std::size_t inner = content;
                if (tag == 0x03) {
                    if (length == 0)
                        return fail(pos, "BIT STRING without its unused-bits byte");
                    ++inner;
                }
                // String content is checked strictly only when it starts with a SEQUENCE tag and
                // parses loosely. Any other content stays opaque bytes.
                if ((tag == 0x03 || tag == 0x04) && inner < next && data[inner] == 0x30 &&
                    parses(inner, next) && !run(inner, next, false))
                    return false;
            }
            pos = next;
        }
        return true;
    }
};

} // namespace

std::string der_strict_problem(const std::uint8_t* data, std::size_t size) {
    Reader r{data, {}};
    std::size_t content = 0, length = 0;
    if (!r.header(0, size, &content, &length))
        return r.problem;
    // The outer element must end exactly at size, so trailing bytes are refused.
    if (content + length != size)
        return "bytes after the outer element";
    if (data[0] != 0x30)
        return "outer element is not a SEQUENCE";
    // skip_last_child holds only at this top level, since nested runs pass false. A last child
    // that is constructed or an INTEGER is still checked.
    if (!r.run(content, size, true))
        return r.problem;
    return {};
}
