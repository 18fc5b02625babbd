// The least-squares core: the normal equations of a polynomial fit, their
// solution by Gaussian elimination without pivoting, and Horner evaluation.
// Every assignment rounds to Real48 once; products inside a sum stay
// extended. Faults stop the run through the arithmetic itself.
#pragma once
#include <array>
#include <cstdint>

#include "runtime/numbers/real48.h"

constexpr int PointCapacity = 9;
constexpr int DegreeCapacity = PointCapacity - 1;

using RealVector = std::array<Real48, PointCapacity>;

// The augmented matrix: rows 0..m, columns 0..m+1, column m+1 the right side.
struct NormalSystem {
  Real48 element[PointCapacity][PointCapacity + 1];
};

Real48 Power(Real48 x, int16_t k);
void BuildNormalSystem(int16_t lastIndex, int16_t degree, const RealVector& xs,
                       const RealVector& ys, NormalSystem& system);
void SolveSystem(int16_t degree, NormalSystem& system, RealVector& coeffs);
Real48 EvalPolynomial(int16_t degree, const RealVector& coeffs, Real48 x);
