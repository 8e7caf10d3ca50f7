#pragma once
// TextValue: a text of 0 to 32767 bytes in which every byte value may occur, and
// the text store that holds the texts made while the system runs (the answers and
// the temporary values that joins produce).
//
// A value either owns its bytes in the store (an answer, a joined temporary) or
// refers to bytes that live elsewhere for the whole run (a fixed text of the
// program, or an answer that a page line quotes). At most 20 temporary values
// exist at once; a join gives back the temporaries it was given.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace velmor {

class TextStore;

class TextValue {
public:
    static constexpr std::size_t kMaxLength = 32767;

    TextValue() = default;
    // A fixed text, or a reference to a value that outlives this one.
    static TextValue fixed(std::string_view bytes) { return TextValue(bytes); }
    TextValue reference() const { return TextValue(bytes()); }

    TextValue(TextValue&& other) noexcept
        : bytes_(std::exchange(other.bytes_, {})),
          owned_(std::move(other.owned_)),
          store_(std::exchange(other.store_, nullptr)),
          room_(std::exchange(other.room_, 0)),
          temporary_(std::exchange(other.temporary_, false)) {}
    TextValue& operator=(TextValue&& other) noexcept {
        if (this != &other) {
            clear();
            bytes_ = std::exchange(other.bytes_, {});
            owned_ = std::move(other.owned_);
            store_ = std::exchange(other.store_, nullptr);
            room_ = std::exchange(other.room_, 0);
            temporary_ = std::exchange(other.temporary_, false);
        }
        return *this;
    }
    TextValue(const TextValue&) = delete;
    TextValue& operator=(const TextValue&) = delete;
    // The block, if any, goes with the value.
    ~TextValue() {
        if (store_ != nullptr) giveBack();
    }

    std::string_view bytes() const { return bytes_; }
    std::size_t length() const { return bytes().size(); }
    bool empty() const { return length() == 0; }
    bool isTemporary() const { return temporary_; }

    // Gives the bytes back to the store (and the temporary's place); the value
    // is empty afterwards.
    void clear() noexcept;

private:
    friend class TextStore;
    // Takes the value's bytes, and its place if it is a temporary, off the
    // store's count.
    void giveBack() noexcept;
    explicit TextValue(std::string_view fixedBytes) : bytes_(fixedBytes) {}

    // The bytes: a fixed text, those of another value, or those of owned_.
    std::string_view bytes_;
    // Owned bytes live in a block outside the object, which a move hands on as
    // it is, so a reference to this value stays good when the value moves.
    std::unique_ptr<char[]> owned_;
    TextStore* store_ = nullptr;  // set while the value owns bytes
    std::size_t room_ = 0;        // the bytes of owned_'s block after this value's
    bool temporary_ = false;
};

class TextStore {
public:
    static constexpr int kMaxTemporaries = 20;

    explicit TextStore(std::size_t capacity) : capacity_(capacity) {}
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;

    // A value that owns a copy of `bytes` in the store and lasts until the run
    // ends (an answer). Raises 14 "Out of string space" when there is no room.
    TextValue store(std::string_view bytes);
    // A new temporary value holding `bytes`: raises 16 "String formula too
    // complex" when 20 are in use, else 14 when the store has no room. An empty
    // result needs neither.
    TextValue makeTemporary(std::string_view bytes);
    // The same for the bytes of `first` followed by those of `second`, copied
    // once into the new value.
    TextValue makeTemporary(std::string_view first, std::string_view second);
    // The same for the bytes of the value `first` followed by `second`, with
    // the same codes raised; `first` is given back. When `first` is a
    // temporary of this store whose block has room after its bytes, `second`
    // is put there and `first` becomes the result, so a chain of joins copies
    // each part once. A reference to `first` still reads what it read.
    TextValue makeTemporary(TextValue first, std::string_view second);

    std::size_t bytesInUse() const { return used_; }
    int temporariesInUse() const { return temporaries_; }

private:
    friend class TextValue;
    enum class Lifetime : std::uint8_t { run, temporary };
    TextValue own(std::string_view first, std::string_view second, Lifetime lifetime);

    // Keeps the block of a temporary given back for the next one, the larger
    // of it and the block kept before.
    void keepSpareBlock(std::unique_ptr<char[]> block, std::size_t size) noexcept;

    std::size_t capacity_;
    std::size_t used_ = 0;
    int temporaries_ = 0;
    // A page line's joins make one temporary after another: each takes the
    // block the one before gave back, if it is large enough, instead of a new
    // one.
    std::unique_ptr<char[]> spare_;
    std::size_t spareSize_ = 0;
};

// A new temporary holding left followed by right. Raises 5 "Illegal function
// call" when the two together pass 32767 bytes. Each part that is itself a
// temporary is given back once its bytes are copied, so a chain of joins never
// holds more than two temporaries.
TextValue joinText(TextStore& store, TextValue left, TextValue right);

}  // namespace velmor
