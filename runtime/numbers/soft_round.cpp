// The NaN rules of the integer operations.
#include "runtime/numbers/soft_round.h"

namespace mnk::numbers {

namespace soft {
ExtendedBits NaNResult(const Unpacked& a, const Unpacked& b, ExtendedBits x, ExtendedBits y,
                       unsigned& flags) {
  constexpr uint64_t Quiet = uint64_t(1) << 62;
  if (a.kind == Kind::Unsupported || b.kind == Kind::Unsupported) {
    flags |= FpInvalid;
    return Indefinite;
  }
  bool aNaN = a.kind == Kind::NaN, bNaN = b.kind == Kind::NaN;
  bool aQuiet = a.significand & Quiet, bQuiet = b.significand & Quiet;
  if ((aNaN && !aQuiet) || (bNaN && !bQuiet)) flags |= FpInvalid;
  ExtendedBits pick = aNaN ? x : y;
  if (aNaN && bNaN) {
    // A quiet NaN over a signalling one; else the larger significand, and
    // on a tie the positive one.
    if (aQuiet != bQuiet)
      pick = aQuiet ? x : y;
    else if (b.significand > a.significand || (b.significand == a.significand && !b.negative))
      pick = y;
  }
  return {pick.significand | Quiet, pick.signAndExponent};
}
}  // namespace soft

}  // namespace mnk::numbers
