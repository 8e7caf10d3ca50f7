/*
 * Holds the texts of a run within a fixed capacity and makes joins cheap by reusing blocks.
 * joinText checks the length and hands the left value on to makeTemporary, which appends in that
 * value's own block if it can and otherwise has own() fill a spare or new one. The store counts
 * text bytes, not the room behind them, and live temporaries. Each owning value takes itself off
 * those counts when it ends, so the store must outlive its values.
 */
#include "text/Text.h"

#include <algorithm>
#include <utility>

#include "runend/RunEnd.h"

namespace velmor {
namespace {

constexpr std::size_t kSmallestTemporaryBlock = 64;

}  // namespace

// Needs store_ set, and leaves it set: clear() resets it afterwards so that the destructor does
// not count the value off twice.
void TextValue::giveBack() noexcept {
    store_->used_ -= bytes_.size();
    if (temporary_) {
        --store_->temporaries_;
        store_->keepSpareBlock(std::move(owned_), bytes_.size() + room_);
    }
}

void TextStore::keepSpareBlock(std::unique_ptr<char[]> block, std::size_t size) noexcept {
    // A block that is not larger is freed when this function returns.
    if (size > spareSize_) {
        spare_ = std::move(block);
        spareSize_ = size;
    }
}

void TextValue::clear() noexcept {
    if (store_ != nullptr) giveBack();
    store_ = nullptr;
    room_ = 0;
    temporary_ = false;
    owned_.reset();
    bytes_ = {};
}

TextValue TextStore::own(std::string_view first, std::string_view second, Lifetime lifetime) {
    const std::size_t size = first.size() + second.size();
    // used_ stays at or below capacity_, so the subtraction cannot wrap.
    if (size > capacity_ - used_) raiseError(error::outOfStringSpace);
    // A temporary is usually the left part of the next join: its block leaves
    // room for what may follow.
    TextValue value;
    if (lifetime == Lifetime::temporary && spareSize_ >= size) {
        // The block of a temporary given back, such as the last page line's.
        value.owned_ = std::move(spare_);
        value.room_ = spareSize_ - size;
        spareSize_ = 0;
    } else {
        // A temporary of 10 bytes gets a block of 64, one of 100 bytes a block of 200.
        const std::size_t block =
            lifetime == Lifetime::temporary ? std::max(2 * size, kSmallestTemporaryBlock) : size;
        value.owned_.reset(new char[block]);
        value.room_ = block - size;
    }
    std::copy(first.begin(), first.end(), value.owned_.get());
    std::copy(second.begin(), second.end(), value.owned_.get() + first.size());
    value.bytes_ = std::string_view(value.owned_.get(), size);
    // Set only once the block exists: if new throws, the value has nothing to give back.
    value.store_ = this;
    value.temporary_ = lifetime == Lifetime::temporary;
    used_ += size;
    if (value.temporary_) ++temporaries_;
    return value;
}

TextValue TextStore::store(std::string_view bytes) {
    if (bytes.empty()) return TextValue();
    return own(bytes, {}, Lifetime::run);
}

TextValue TextStore::makeTemporary(std::string_view bytes) { return makeTemporary(bytes, {}); }

TextValue TextStore::makeTemporary(std::string_view first, std::string_view second) {
    if (first.empty() && second.empty()) return TextValue();
    if (temporaries_ >= kMaxTemporaries) raiseError(error::stringFormulaTooComplex);
    return own(first, second, Lifetime::temporary);
}

TextValue TextStore::makeTemporary(TextValue first, std::string_view second) {
    if (first.store_ != this || !first.temporary_ || second.size() > first.room_)
        return makeTemporary(first.bytes(), second);  // first is given back on return
    // The codes of a new temporary, raised as makeTemporary would raise them.
    if (temporaries_ >= kMaxTemporaries) raiseError(error::stringFormulaTooComplex);
    // The whole joined length is tested, as for a fresh copy, although first is already in used_.
    // With 100 of capacity, 60 used and first holding 50, adding 10 raises the error: 60 is more
    // than 40.
    const std::size_t size = first.length() + second.size();
    if (size > capacity_ - used_) raiseError(error::outOfStringSpace);
    char* end = first.owned_.get() + first.length();
    std::copy(second.begin(), second.end(), end);
    first.bytes_ = std::string_view(first.owned_.get(), size);
    first.room_ -= second.size();
    used_ += second.size();
    return first;
}

TextValue joinText(TextStore& store, TextValue left, TextValue right) {
    if (left.length() + right.length() > TextValue::kMaxLength)
        raiseError(error::illegalFunctionCall);
    // right goes out of scope here, giving back its place.
    return store.makeTemporary(std::move(left), right.bytes());
}

}  // namespace velmor
