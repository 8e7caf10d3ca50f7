#pragma once
// Tests the raise, not the crash: runs a callable and tells whether it raised
// exactly the expected ErrorCode.
//
//     EXPECT_TRUE(raises(error::pathNotFound, [&] { files.openFile(name, 1); }));
#include <gtest/gtest.h>

#include <utility>

#include "runend/RunEnd.h"

namespace velmor {

template <typename Callable>
::testing::AssertionResult raises(ErrorCode expected, Callable&& callable) {
    try {
        std::forward<Callable>(callable)();
    } catch (const RunEnding& ending) {
        if (ending.kind != RunEnding::Kind::fatal)
            return ::testing::AssertionFailure()
                   << "the run ended (kind " << static_cast<int>(ending.kind)
                   << ") instead of raising " << expected;
        if (ending.code != expected)
            return ::testing::AssertionFailure()
                   << "raised " << ending.code << " instead of " << expected;
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "raised nothing instead of " << expected;
}

}  // namespace velmor
