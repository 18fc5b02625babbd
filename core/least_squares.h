// The least-squares core: the normal equations of a polynomial fit, their
// solution by Gaussian elimination without pivoting, and Horner evaluation.
// Every assignment rounds to Real48 once; products inside a sum stay
// extended. Faults stop the run through the arithmetic itself.
#pragma once
#include <array>
#include <cstdint>

#include "runtime/numbers/real48.h"

namespace mnk::core {

// The arrays hold 9 points, and a degree one less, as they always did; a
// run may let them hold more (--max-points), up to the storage's room.
constexpr int UsualPointCapacity = 9;
constexpr int MaxPointCapacity = 10000;
// The degree never goes beyond 255: its normal matrix is 256 x 257 stored
// values (about 400 KB), and its sums hold x^510, which overflows for any
// |x| above 1.19 already.
constexpr int MaxDegreeCapacity = 255;

// The run's capacity, 1..MaxPointCapacity points (UsualPointCapacity until
// set); the degree's is one less, at most MaxDegreeCapacity.
void SetPointCapacity(int points);
int PointCapacity();
int DegreeCapacity();

using RealVector = std::array<numbers::Real48, MaxPointCapacity>;

// The augmented matrix: rows 0..m, columns 0..m+1, column m+1 the right side.
struct NormalSystem {
  numbers::Real48 element[MaxDegreeCapacity + 1][MaxDegreeCapacity + 2];
};

// Every function below stops the run with 205 when a value it stores is too
// large for Real48; one too small is stored as 0.

// x^k by k multiplications, each rounded to Real48. k <= 0 gives 1, also
// for x = 0.
numbers::Real48 Power(numbers::Real48 x, int16_t k);

// The normal equations of the points 0..lastIndex for `degree` m: element
// [r][c] = sum of x^(r+c) for c <= m, [r][m+1] = sum of x^r * y. A degree
// above DegreeCapacity() (8 as usual) stops with 201 before anything is computed; a negative one
// writes nothing. With no points (lastIndex < 0) every sum is 0.
void BuildNormalSystem(int16_t lastIndex, int16_t degree, const RealVector& xs,
                       const RealVector& ys, NormalSystem& system);

// Gaussian elimination without pivot search, then back substitution, into
// coeffs[0..degree] (index = power of x); the system is overwritten. A zero
// pivot stops at its division: 200 (division by zero), or 207 (invalid
// operation) when the dividend is 0 too. A pivot that is merely small is
// used as it is. A degree above DegreeCapacity() stops with 201 before anything is done; a
// negative one does nothing.
void SolveSystem(int16_t degree, NormalSystem& system, RealVector& coeffs);

// P(x) by Horner's scheme, rounded after every step; coeffs[0] for degree
// 0, and 0 for a negative degree. The degree is at most DegreeCapacity()
// (the fit has refused any above).
numbers::Real48 EvalPolynomial(int16_t degree, const RealVector& coeffs, numbers::Real48 x);

}  // namespace mnk::core
