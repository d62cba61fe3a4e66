/*
 * Converts value trees to JUCE's binary stream form or its base64 text and back. Writing is left
 * to JUCE, while reading is done by a parser that tests each step. readBase64 decodes the text and
 * passes the bytes to read, which runs a Reader from the first byte. The Reader's helpers share
 * one position that moves forward as they consume bytes, and readTree and readVar call themselves
 * for children and array items. The first failed check throws Damaged, which read catches and
 * turns into an invalid tree, dropping whatever was built so far.
 */
#include "foundation/ValueTreeStream.h"

#include "foundation/Base64Block.h"
#include "foundation/XmlText.h"

#include <cstring>

namespace VxLib::ValueTreeStream
{
namespace
{
// Type markers of juce::var's stream form.
enum Marker : juce::uint8
{
    intMarker = 1,
    boolTrueMarker = 2,
    boolFalseMarker = 3,
    doubleMarker = 4,
    stringMarker = 5,
    int64Marker = 6,
    arrayMarker = 7,
    binaryMarker = 8
};

// Carries no detail, because read answers every kind of damage in the same way.
struct Damaged
{
};

// Walks over bytes it does not own, so they must outlive it. Position never passes end, since each
// helper checks what is left before it moves on.
class Reader
{
public:
    Reader (const juce::uint8* bytes, size_t size) : position (bytes), end (bytes + size) {}

    // Reads type, property count, properties, child count and children, in stream order. The root
    // has depth 0, and each level of children adds one.
    juce::ValueTree readTree (int depth)
    {
        check (depth <= maxDepth);

        const auto type = readString();
        // JUCE writes an invalid tree with an empty type, so such a stream comes back as an
        // invalid tree too.
        check (type.isNotEmpty());

        juce::ValueTree tree { juce::Identifier (type) };

        // Every property takes at least three bytes (a name, its terminator and a size).
        const auto numProperties = readCount (3);
        check (numProperties <= maxPropertiesPerTree);

        for (int i = 0; i < numProperties; ++i)
        {
            const auto name = readString();
            check (name.isNotEmpty());
            // A name that occurs twice keeps its last value, as the second call replaces the
            // first.
            tree.setProperty (juce::Identifier (name), readVar (depth), nullptr);
        }

        // Every child takes at least four bytes (a type, its terminator and two counts).
        const auto numChildren = readCount (4);
        check (numChildren <= maxChildrenPerTree);

        for (int i = 0; i < numChildren; ++i)
            tree.appendChild (readTree (depth + 1), nullptr);

        return tree;
    }

private:
    static void check (bool condition)
    {
        if (! condition)
            throw Damaged {};
    }

    size_t remaining() const noexcept { return (size_t) (end - position); }

    juce::uint8 readByte()
    {
        check (remaining() >= 1);
        return *position++;
    }

    template <typename Value>
    Value readLittleEndian()
    {
        check (remaining() >= sizeof (Value));
        Value value;
        // Copied rather than read through a cast pointer, because position may not be aligned for
        // the type.
        std::memcpy (&value, position, sizeof (Value));
        position += sizeof (Value);
        return juce::ByteOrder::swapIfBigEndian (value);
    }

    // The first byte holds the number of bytes that follow, with the sign in its top bit; the
    // magnitude comes lowest byte first. The bytes 02 2C 01 give 300, and 82 2C 01 give -300.
    int readCompressedInt()
    {
        const auto sizeByte = readByte();

        if (sizeByte == 0)
            return 0;

        const auto numBytes = (size_t) (sizeByte & 0x7f);
        check (numBytes <= 4 && remaining() >= numBytes);

        juce::uint32 magnitude = 0;

        for (size_t i = 0; i < numBytes; ++i)
            magnitude |= (juce::uint32) position[i] << (8 * i);

        position += numBytes;
        // Keeps the cast and the negation below inside the int range.
        check (magnitude <= (juce::uint32) std::numeric_limits<int>::max());
        return (sizeByte & 0x80) != 0 ? -(int) magnitude : (int) magnitude;
    }

    /** A count of items that each need at least minimumBytesEach of what is left. */
    int readCount (size_t minimumBytesEach)
    {
        const auto count = readCompressedInt();
        // Dividing avoids the overflow a multiplication could cause. With 10 bytes left and 3
        // needed for each item, a count of 3 passes and 4 is refused, so a false count cannot
        // start a long loop.
        check (count >= 0 && (size_t) count <= remaining() / minimumBytesEach);
        return count;
    }

    juce::String textOf (const juce::uint8* text, size_t length)
    {
        check (XmlText::isValidUtf8 (text, length));
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (text), (int) length);
    }

    juce::String readString()
    {
        const auto* terminator = static_cast<const juce::uint8*> (std::memchr (position, 0, remaining()));
        // Text without a terminator in the remaining bytes is refused, so the search never runs
        // past the end.
        check (terminator != nullptr);

        const auto* start = position;
        position = terminator + 1;
        return textOf (start, (size_t) (terminator - start));
    }

    // A value is its size, a marker byte and the content. The size includes the marker, so an int
    // has size 5 and content 4; size 0 is a void value.
    juce::var readVar (int depth)
    {
        const auto numBytes = readCompressedInt();

        if (numBytes == 0)
            return {};

        check (numBytes > 0 && (size_t) numBytes <= remaining());
        const auto* contentEnd = position + numBytes;
        const auto marker = readByte();
        const auto contentSize = (size_t) numBytes - 1;
        juce::var result;

        switch (marker)
        {
            case intMarker:
                check (contentSize == 4);
                result = readLittleEndian<juce::int32>();
                break;

            case int64Marker:
                check (contentSize == 8);
                result = readLittleEndian<juce::int64>();
                break;

            case doubleMarker:
            {
                check (contentSize == 8);
                // Read as an integer so that the byte order is corrected first; the bits are then
                // copied into the double without any conversion.
                const auto bits = readLittleEndian<juce::uint64>();
                double value;
                std::memcpy (&value, &bits, sizeof (value));
                result = value;
                break;
            }

            case boolTrueMarker:
            case boolFalseMarker:
                check (contentSize == 0);
                result = marker == boolTrueMarker;
                break;

            case stringMarker:
            {
                // The text ends at its terminator, which the writer includes in the size.
                const auto* terminator = static_cast<const juce::uint8*> (std::memchr (position, 0, contentSize));
                result = textOf (position, terminator != nullptr ? (size_t) (terminator - position) : contentSize);
                // Skips the terminator and whatever follows it within this value.
                position = contentEnd;
                break;
            }

            case binaryMarker:
                result = juce::MemoryBlock (position, contentSize);
                position = contentEnd;
                break;

            case arrayMarker:
            {
                // Items are read one level deeper and share the limit with the trees around them:
                // an array at depth 63 is accepted, one at 64 is not.
                check (depth < maxDepth);
                // A reader limited to this content keeps a damaged item from running into the next
                // property. It has its own position, so the outer one is moved on separately
                // below.
                Reader inner (position, contentSize);
                const auto numItems = inner.readCount (1);
                juce::Array<juce::var> items;

                for (int i = 0; i < numItems; ++i)
                    items.add (inner.readVar (depth + 1));

                check (inner.remaining() == 0);
                result = items;
                position = contentEnd;
                break;
            }

            default:
                // Kinds this format does not carry read as nothing, as in JUCE's reader.
                position = contentEnd;
                break;
        }

        // Each case must end exactly where the stored size says, or the next name would be read
        // from the wrong byte.
        check (position == contentEnd);
        return result;
    }

    const juce::uint8* position;
    const juce::uint8* const end;
};
} // namespace

juce::ValueTree read (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    try
    {
        Reader reader (static_cast<const juce::uint8*> (data), numBytes);
        return reader.readTree (0);
    }
    catch (const Damaged&)
    {
        return {};
    }
}

// No bounds apply here, so a tree meant to come back through read must itself keep within the
// depth, property and child limits.
juce::MemoryBlock write (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    return stream.getMemoryBlock();
}

juce::ValueTree readBase64 (const juce::String& text)
{
    juce::MemoryBlock block;

    if (! decodeBase64Block (text, block))
        return {};

    return read (block.getData(), block.getSize());
}

juce::String writeBase64 (const juce::ValueTree& tree)
{
    // This is JUCE's own form, a byte count, a dot and JUCE's own alphabet, which standard base64
    // decoders do not read.
    return write (tree).toBase64Encoding();
}
} // namespace VxLib::ValueTreeStream
