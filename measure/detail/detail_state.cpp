/*
 * Stores the tolerance before signalling, so listeners read the new value.
 */
#include "measure/detail/detail_state.h"

namespace lumetra {

void DetailState::setCurrentTolerance(float tolerance) {
    currentTolerance_ = tolerance;
    emit toleranceChanged(tolerance);
}

}  // namespace lumetra
