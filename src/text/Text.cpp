#include "text/Text.h"

#include <algorithm>
#include <utility>

#include "runend/RunEnd.h"

namespace velmor {

TextValue::TextValue(TextValue&& other) noexcept
    : bytes_(std::exchange(other.bytes_, {})),
      owned_(std::move(other.owned_)),
      store_(std::exchange(other.store_, nullptr)),
      temporary_(std::exchange(other.temporary_, false)) {}

TextValue& TextValue::operator=(TextValue&& other) noexcept {
    if (this != &other) {
        release();
        bytes_ = std::exchange(other.bytes_, {});
        owned_ = std::move(other.owned_);
        store_ = std::exchange(other.store_, nullptr);
        temporary_ = std::exchange(other.temporary_, false);
    }
    return *this;
}

void TextValue::release() noexcept {
    if (store_ != nullptr) {
        store_->used_ -= bytes_.size();
        if (temporary_) --store_->temporaries_;
    }
    store_ = nullptr;
    temporary_ = false;
    owned_.reset();
    bytes_ = {};
}

TextValue TextStore::own(std::string_view first, std::string_view second, Lifetime lifetime) {
    const std::size_t size = first.size() + second.size();
    if (size > capacity_ - used_) raiseError(error::outOfStringSpace);
    TextValue value;
    value.owned_.reset(new char[size]);
    std::copy(first.begin(), first.end(), value.owned_.get());
    std::copy(second.begin(), second.end(), value.owned_.get() + first.size());
    value.bytes_ = std::string_view(value.owned_.get(), size);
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

TextValue joinText(TextStore& store, TextValue left, TextValue right) {
    if (left.length() + right.length() > TextValue::kMaxLength)
        raiseError(error::illegalFunctionCall);
    TextValue result = store.makeTemporary(left.bytes(), right.bytes());
    // left and right go out of scope here, giving back their places.
    return result;
}

}  // namespace velmor
