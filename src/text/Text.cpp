#include "text/Text.h"

#include <utility>

#include "runend/RunEnd.h"

namespace velmor {

TextValue::TextValue(TextValue&& other) noexcept
    : fixed_(other.fixed_),
      owned_(std::move(other.owned_)),
      store_(std::exchange(other.store_, nullptr)),
      temporary_(std::exchange(other.temporary_, false)) {
    other.fixed_ = {};
    other.owned_.clear();
}

TextValue& TextValue::operator=(TextValue&& other) noexcept {
    if (this != &other) {
        release();
        fixed_ = std::exchange(other.fixed_, {});
        owned_ = std::move(other.owned_);
        other.owned_.clear();
        store_ = std::exchange(other.store_, nullptr);
        temporary_ = std::exchange(other.temporary_, false);
    }
    return *this;
}

void TextValue::release() noexcept {
    if (store_ != nullptr) {
        store_->used_ -= owned_.size();
        if (temporary_) --store_->temporaries_;
    }
    store_ = nullptr;
    temporary_ = false;
    owned_ = std::vector<char>();
    fixed_ = {};
}

TextValue TextStore::own(std::string_view first, std::string_view second, Lifetime lifetime) {
    const std::size_t size = first.size() + second.size();
    if (size > capacity_ - used_) raiseError(error::outOfStringSpace);
    TextValue value;
    value.owned_.reserve(size);
    value.owned_.insert(value.owned_.end(), first.begin(), first.end());
    value.owned_.insert(value.owned_.end(), second.begin(), second.end());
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
