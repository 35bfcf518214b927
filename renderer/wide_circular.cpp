// Sine and cosine of the software wide format: within a hair of the exact value rounded to 64
// bits. The argument is reduced exactly (Payne and Hanek's way, with enough bits of 2/pi for the
// largest finite argument), then the Taylor series is summed in 128-bit fixed point, where its
// truncation and the steps' roundings stay far below the last bit kept. They need not equal the x87
// library's bits, only give the same floats where the renderer stores them:
// tests/renderer/wide_float_test.cpp measures how far those lie from a rounding boundary.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "renderer/wide_float.h"
#include "renderer/wide_float_steps.h"

namespace {

// 2/pi, its first 16,960 bits after the binary point: enough to reduce the largest finite
// argument with 256 bits to spare. Computed exactly with integers (Machin's formula).
constexpr uint64_t TwoOverPi[] = {
    0xA2F9836E4E441529ull, 0xFC2757D1F534DDC0ull, 0xDB6295993C439041ull, 0xFE5163ABDEBBC561ull,
    0xB7246E3A424DD2E0ull, 0x06492EEA09D1921Cull, 0xFE1DEB1CB129A73Eull, 0xE88235F52EBB4484ull,
    0xE99C7026B45F7E41ull, 0x3991D639835339F4ull, 0x9C845F8BBDF9283Bull, 0x1FF897FFDE05980Full,
    0xEF2F118B5A0A6D1Full, 0x6D367ECF27CB09B7ull, 0x4F463F669E5FEA2Dull, 0x7527BAC7EBE5F17Bull,
    0x3D0739F78A5292EAull, 0x6BFB5FB11F8D5D08ull, 0x56033046FC7B6BABull, 0xF0CFBC209AF4361Dull,
    0xA9E391615EE61B08ull, 0x6599855F14A06840ull, 0x8DFFD8804D732731ull, 0x06061556CA73A8C9ull,
    0x60E27BC08C6B47C4ull, 0x19C367CDDCE8092Aull, 0x8359C4768B961CA6ull, 0xDDAF44D15719053Eull,
    0xA5FF07053F7E33E8ull, 0x32C2DE4F98327DBBull, 0xC33D26EF6B1E5EF8ull, 0x9F3A1F35CAF27F1Dull,
    0x87F121907C7C246Aull, 0xFA6ED5772D30433Bull, 0x15C614B59D19C3C2ull, 0xC4AD414D2C5D000Cull,
    0x467D862D71E39AC6ull, 0x9B0062337CD2B497ull, 0xA7B4D55537F63ED7ull, 0x1810A3FC764D2A9Dull,
    0x64ABD770F87C6357ull, 0xB07AE715175649C0ull, 0xD9D63B3884A7CB23ull, 0x24778AD623545AB9ull,
    0x1F001B0AF1DFCE19ull, 0xFF319F6A1E666157ull, 0x9947FBACD87F7EB7ull, 0x652289E83260BFE6ull,
    0xCDC4EF09366CD43Full, 0x5DD7DE16DE3B5892ull, 0x9BDE2822D2E88628ull, 0x4D58E232CAC616E3ull,
    0x08CB7DE050C017A7ull, 0x1DF35BE01834132Eull, 0x6212830148835B8Eull, 0xF57FB0ADF2E91E43ull,
    0x4A48D36710D8DDAAull, 0x425FAECE616AA428ull, 0x0AB499D3F2A6067Full, 0x775C83C2A3883C61ull,
    0x78738A5A8CAFBDD7ull, 0x6F63A62DCBBFF4EFull, 0x818D67C12645CA55ull, 0x36D9CAD2A8288D61ull,
    0xC277C9121426049Bull, 0x4612C459C444C5C8ull, 0x91B24DF31700AD43ull, 0xD4E5492910D5FDFCull,
    0xBE00CC941EEECE70ull, 0xF53E1380F1ECC3E7ull, 0xB328F8C79405933Eull, 0x71C1B3092EF3450Bull,
    0x9C12887B20AB9FB5ull, 0x2EC292472F327B6Dull, 0x550C90A7721FE76Bull, 0x96CB314A1679E279ull,
    0x4189DFF49794E884ull, 0xE6E29731996BED88ull, 0x365F5F0EFDBBB49Aull, 0x486CA46742727132ull,
    0x5D8DB8159F09E5BCull, 0x25318D3974F71C05ull, 0x30010C0D68084B58ull, 0xEE2C90AA4702E774ull,
    0x24D6BDA67DF77248ull, 0x6EEF169FA6948EF6ull, 0x91B45153D1F20ACFull, 0x3398207E4BF56863ull,
    0xB25F3EDD035D407Full, 0x8985295255C06437ull, 0x10D86D324832754Cull, 0x5BD4714E6E5445C1ull,
    0x090B69F52AD56614ull, 0x9D072750045DDB3Bull, 0xB4C576EA17F9877Dull, 0x6B49BA271D296996ull,
    0xACCCC65414AD6AE2ull, 0x9089D98850722CBEull, 0xA4049407777030F3ull, 0x27FC00A871EA49C2ull,
    0x663DE06483DD9797ull, 0x3FA3FD94438C860Dull, 0xDE41319D39928C70ull, 0xDDE7B7173BDF082Bull,
    0x3715A0805C93805Aull, 0x921110D8E80FAF80ull, 0x6C4BFFDB0F903876ull, 0x185915A562BBCB61ull,
    0xB989C7BD401004F2ull, 0xD2277549F6B6EBBBull, 0x22DBAA140A2F2689ull, 0x768364333B091A94ull,
    0x0EAA3A51C2A31DAEull, 0xEDAF12265C4DC26Dull, 0x9C7A2D9756C0833Full, 0x03F6F0098C402B99ull,
    0x316D07B43915200Cull, 0x5BC3D8C492F54BADull, 0xC6A5CA4ECD37A736ull, 0xA9E69492AB6842DDull,
    0xDE6319EF8C76528Bull, 0x6837DBFCABA1AE31ull, 0x15DFA1AE00DAFB0Cull, 0x664D64B705ED3065ull,
    0x29BF56573AFF47B9ull, 0xF96AF3BE75DF9328ull, 0x3080ABF68C6615CBull, 0x040622FA1DE4D9A4ull,
    0xB33D8F1B5709CD36ull, 0xE9424EA4BE13B523ull, 0x331AAAF0A8654FA5ull, 0xC1D20F3F0BCD785Bull,
    0x76F923048B7B7217ull, 0x8953A6C6E26E6F00ull, 0xEBEF584A9BB7DAC4ull, 0xBA66AACFCF761D02ull,
    0xD12DF1B1C1998C77ull, 0xADC3DA4886A05DF7ull, 0xF480C62FF0AC9AECull, 0xDDBC5C3F6DDED01Full,
    0xC790B6DB2A3A25A3ull, 0x9AAF009353AD0457ull, 0xB6B42D297E804BA7ull, 0x07DA0EAA76A1597Bull,
    0x2A12162DB7DCFDE5ull, 0xFAFEDB89FDBE896Cull, 0x76E4FCA90670803Eull, 0x156E85FF87FD073Eull,
    0x2833676186182AEAull, 0xBD4DAFE7B36E6D8Full, 0x3967955BBF3148D7ull, 0x8416DF30432DC735ull,
    0x6125CE70C9B8CB30ull, 0xFD6CBFA200A4E46Cull, 0x05A0DD5A476F21D2ull, 0x1262845CB9496170ull,
    0xE0566B0152993755ull, 0x50B7D51EC4F1335Full, 0x6E13E4305DA92E85ull, 0xC3B21D3632A1A4B7ull,
    0x08D4B1EA21F716E4ull, 0x698F77FF2780030Cull, 0x2D408DA0CD4F99A5ull, 0x20D3A2B30A5D2F42ull,
    0xF9B4CBDA11D0BE7Dull, 0xC1DB9BBD17AB81A2ull, 0xCA5C6A0817552E55ull, 0x0027F0147F8607E1ull,
    0x640B148D4196DEBEull, 0x872AFDDAB6256B34ull, 0x897BFEF3059EBFB9ull, 0x4F6A68A82A4A5AC4ull,
    0x4FBCF82D985AD795ull, 0xC7F48D4D0DA63A20ull, 0x5F57A4B13F149538ull, 0x800120CC86DD71B6ull,
    0xDEC9F560BF11654Dull, 0x6B0701ACB08CD0C0ull, 0xB24855510EFB1EC3ull, 0x72953B06A33540C0ull,
    0x7BDC06CC45E0FA29ull, 0x4EC8CAD641F3E8DEull, 0x647CD8649B31BED9ull, 0xC397A4D45877C5E3ull,
    0x6913DAF03C3ABA46ull, 0x18465F7555F5BDD2ull, 0xC6926E5D2EACED44ull, 0x0E423E1C87C461E9ull,
    0xFD29F3D6E7CA7C22ull, 0x35916FC5E0088DD7ull, 0xFFE26A6EC6FDB0C1ull, 0x0893745D7CB2AD6Bull,
    0x9D6ECD7B723E6A11ull, 0xC6A9CFF7DF7329BAull, 0xC9B55100B70DB2E2ull, 0x24BA74607DE58AD8ull,
    0x742C150D0C188194ull, 0x667E162901767A9Full, 0xBEFDFDEF4556367Eull, 0xD913D9ECB9BA8BFCull,
    0x97C427A831C36EF1ull, 0x36C59456A8D8B5A8ull, 0xB40ECCCF2D891234ull, 0x576F89562CE3CE99ull,
    0xB920D6AA5E6B9C2Aull, 0x3ECC5F114A0BFDFBull, 0xF4E16D3B8E2C86E2ull, 0x84D4E9A9B4FCD1EEull,
    0xEFC9352E61392F44ull, 0x2138C8D91B0AFC81ull, 0x6A4AFBD81C2F84B4ull, 0x538C994ECC2254DCull,
    0x552AD6C6C096190Bull, 0xB8701A649569605Aull, 0x26EE523F0F117F11ull, 0xB5F4F5CBFC2DBC34ull,
    0xEEBC34CC5DE8605Eull, 0xDD9B8E67EF3392B8ull, 0x17C99B5861BC57E1ull, 0xC68351103ED84871ull,
    0xDDDD1C2DA118AF46ull, 0x2C21D7F359987AD9ull, 0xC0549EFA864FFC06ull, 0x56AE79E536228922ull,
    0xAD38DC9367AAE855ull, 0x3826829BE7CAA40Dull, 0x51B133990ED7A948ull, 0x0569F0B265A7887Full,
    0x974C8836D1F9B392ull, 0x214A827B21CF98DCull, 0x9F405547DC3A74E1ull, 0x42EB67DF9DFE5FD4ull,
    0x5EA4677B7AACBAA2ull, 0xF65523882B55BA41ull, 0x086E59862A218347ull, 0x39E6E389D49EE540ull,
    0xFB49E956FFCA0F1Cull, 0x8A59C52BFA94C5C1ull, 0xD3CFC50FAE5ADB86ull, 0xC5476243853B8621ull,
    0x94792C8761107B4Cull, 0x2A1A2C8012BF4390ull, 0x2688893C78E4C4A8ull, 0x7BDBE5C23AC4EAF4ull,
    0x268A67F7BF920D2Bull, 0xA365B1933D0B7CBDull, 0xDC51A463DD27DDE1ull, 0x6919949A9529A828ull,
    0xCE68B4ED09209F44ull, 0xCA984E638270237Cull, 0x7E32B90F8EF5A7E7ull, 0x561408F1212A9DB5ull,
    0x4D7E6F5119A5ABF9ull, 0xB5D6DF8261DD9602ull, 0x36169F3AC4A1A283ull, 0x6DED727A8D39A9B8ull,
    0x825C326B5B2746EDull, 0x34007700D255F4FCull, 0x4D59018071E0E13Full, 0x89B295F364A8F1AEull,
    0xA74B38FC4CEAB2BBull, 0x47270BABC3A734BAull, 0x6052DD34F8563AEBull, 0x7E8A31BB365895B7ull,
    0x47F7A994C3AAD392ull,
};

// pi/2 x 2^127, rounded down: the leading 128 bits.
constexpr uint64_t HalfPiHi = 0xC90FDAA22168C234ull, HalfPiLo = 0xC4C6628B80DC1CD1ull;

// An argument reduced to |R| <= pi/4: R x 2^(Exponent - 127) with R's top bit set (or R zero),
// and the quarter turns taken off it, modulo 4.
struct TReduced {
  bool Negative;
  int32_t Exponent;
  TU128 R;
  uint32_t Quarter;
};

// Bits J .. J + 63 of 2/pi (bit 1 is the first after the binary point).
uint64_t TwoOverPiBits(int32_t J) {
  const size_t Word = size_t(J - 1) / 64;
  const int Offset = (J - 1) % 64;
  return Offset == 0 ? TwoOverPi[Word]
                     : (TwoOverPi[Word] << Offset) | (TwoOverPi[Word + 1] >> (64 - Offset));
}

// |A| = M x 2^T (A's Mantissa x 2^(Exponent - 63)) times 2/pi, keeping only what lies below 4:
// bits of 2/pi whose product with M x 2^T is a multiple of 4 are skipped (Payne and Hanek's
// reduction), 256 are used.
TReduced Reduce(int32_t Exponent, uint64_t Mantissa) {
  if (Exponent < -1) return {false, Exponent, TU128{0, Mantissa}, 0};  // below 1/2
  const int32_t T = Exponent - 63;
  const int32_t J0 = T - 1 > 1 ? T - 1 : 1;
  uint64_t P[7] = {};  // M x window (320 bits), least significant word first
  for (int K = 0; K < 4; ++K) {
    const TU128 Part = Multiply(Mantissa, TwoOverPiBits(J0 + 64 * (3 - K)));
    TU128 Sum = Add(TU128{P[K], 0}, TU128{Part.Lo, 0});
    P[K] = Sum.Lo;
    Sum = Add(TU128{P[K + 1], 0}, TU128{Part.Hi + Sum.Hi, 0});
    P[K + 1] = Sum.Lo;
    for (int C = K + 2; Sum.Hi && C < 5; ++C) Sum = TU128{++P[C], P[C] == 0};
  }
  // |A| x 2/pi = P x 2^-Point; the lowest 64 bits of P are not trusted, the 190 above are.
  const int Point = J0 + 255 - T;
  auto BitsBelow = [&](int Top) {  // the 64 bits of P just below bit Top
    const int Low = Top - 64;
    const size_t Word = size_t(Low) / 64;
    const int Offset = Low % 64;
    return Offset == 0 ? P[Word] : (P[Word] >> Offset) | (P[Word + 1] << (64 - Offset));
  };
  uint32_t Quarter = uint32_t(BitsBelow(Point + 64)) & 3;
  uint64_t F[3] = {BitsBelow(Point - 128), BitsBelow(Point - 64), BitsBelow(Point)};
  bool Negative = false;
  if (F[2] & TopBit) {  // past half a quarter: take 1 - f from the next quarter
    Negative = true;
    ++Quarter;
    bool Borrow = true;
    for (uint64_t& W : F) {
      W = ~W + uint64_t(Borrow);
      Borrow = Borrow && W == 0;
    }
  }
  const int Zeros = F[2] ? std::countl_zero(F[2])
                         : F[1] ? 64 + std::countl_zero(F[1]) : 128 + std::countl_zero(F[0]);
  if (Zeros >= 192) return {Negative, 0, TU128{0, 0}, Quarter & 3};
  // The top 128 bits of f, normalized: f = Fn x 2^(-128 - Zeros).
  auto Shifted = [&](int I) {  // word I of f << Zeros
    auto Word = [&](int K) { return K >= 0 ? F[K] : 0; };
    const int From = I - Zeros / 64, Bits = Zeros % 64;
    return Bits == 0 ? Word(From) : (Word(From) << Bits) | (Word(From - 1) >> (64 - Bits));
  };
  const TU128 Fn{Shifted(1), Shifted(2)};
  int Shift;
  const TU128 R = TopOf(MultiplyFull(Fn, TU128{HalfPiLo, HalfPiHi}), Shift);
  return {Negative, -Zeros - Shift, R, Quarter & 3};
}

// Q126: value x 2^126, so that 1 and the series' partial values fit in 128 bits.
TU128 MultiplyQ126(TU128 A, TU128 B) {
  const auto P = MultiplyFull(A, B);
  return {(P[1] >> 62) | (P[2] << 2), (P[2] >> 62) | (P[3] << 2)};
}

TU128 DivideSmall(TU128 X, uint32_t D) {  // by 32-bit pieces, the remainder below D
  uint64_t Pieces[4] = {X.Hi >> 32, uint32_t(X.Hi), X.Lo >> 32, uint32_t(X.Lo)};
  uint64_t Remainder = 0;
  for (uint64_t& Piece : Pieces) {
    const uint64_t N = (Remainder << 32) | Piece;
    Piece = N / D;
    Remainder = N % D;
  }
  return {(Pieces[2] << 32) | Pieces[3], (Pieces[0] << 32) | Pieces[1]};
}

// sin(r)/r (Odd) or cos(r) in Q126 from r^2 in Q126, by Horner's rule on the Taylor series.
// |r| <= pi/4: eighteen terms leave less than 2^-130, each step's truncation 2^-126.
TU128 Series(TU128 RSquared, bool Odd) {
  const TU128 One{0, uint64_t(1) << 62};
  TU128 T = One;
  for (uint32_t K = 18; K >= 1; --K) {
    const uint32_t D = Odd ? (2 * K) * (2 * K + 1) : (2 * K - 1) * (2 * K);
    T = Subtract(One, DivideSmall(MultiplyQ126(RSquared, T), D));
  }
  return T;
}

}  // namespace

TWideFloat TWideFloatAccess::Circular(const TWideFloat& A, bool Sine) {
  if (A.FKind == TKind::NaN) return Quiet(A);
  if (A.FKind == TKind::Infinite) return DefaultNaN();
  if (A.FKind == TKind::Zero) return Sine ? A : TWideFloat(1.0f);
  const TReduced X = Reduce(A.FExponent, A.FMantissa);
  // sin(q pi/2 + r) and cos(q pi/2 + r) are +-sin r or +-cos r by the quarter q.
  const bool UseSine = Sine == (X.Quarter % 2 == 0);
  bool Negative = Sine ? (X.Quarter >= 2) != A.FNegative : (X.Quarter == 1 || X.Quarter == 2);
  if (IsZero(X.R)) return UseSine ? Zero(Negative) : (Negative ? -TWideFloat(1.0f) : TWideFloat(1.0f));
  // r^2 in Q126 is R^2 x 2^(2 Exponent - 128), the top half of R^2 shifted down.
  const auto Square = MultiplyFull(X.R, X.R);
  const TU128 RSquared = ShiftRightSticky(TU128{Square[2], Square[3]}, -2 * X.Exponent);
  if (UseSine) {
    Negative = Negative != X.Negative;
    // r x sin(r)/r = P x 2^(Exponent - 253)
    int Shift;
    const TU128 Top = TopOf(MultiplyFull(X.R, Series(RSquared, true)), Shift);
    return RoundPack(Negative, X.Exponent + 2 - Shift, Top);
  }
  const TU128 C = Series(RSquared, false);
  const int Shift = CountLeadingZeros(C);
  return RoundPack(Negative, 1 - Shift, ShiftLeft(C, Shift));
}

TWideFloat Sin(const TWideFloat& A) { return TWideFloatAccess::Circular(A, true); }
TWideFloat Cos(const TWideFloat& A) { return TWideFloatAccess::Circular(A, false); }
