/*
 * Holds a gradient's stops and the operations on them. The end stops live in FFirstPos and
 * FLastPos and the inner ones in FList, behind one index: stop i is list item i - 1. Moves clamp
 * to the neighbours to keep index order and position order the same, which AddStop relies on. Two
 * inner neighbours can be joined: they share a position and the left one carries FUnionRight.
 * Successful edits go through changed(), which tells the owner, and the stops convert to and from
 * the slots of a CColorSlotGroup.
 */
#include "ui/controls/gradient_stops_edit.h"

#include <algorithm>
#include <cmath>

namespace {

// A colour of the RGB space with its hue, saturation and value and its lightness worked out:
// the colour dialog starts a stop's colour from these.
TColorPickerValue rgbValue(float r, float g, float b)
{
    TColorPickerValue v{};
    rgbToColorPickerValue({r, g, b}, v);
    return v;
}

// 16.16 fixed point, rounded: 0.5 gives 32768 and 1 gives 65536. Adding a half before trunc rounds
// properly for values from 0 up, as positions are.
int32_t fixed16(float p)
{
    return int32_t(std::trunc(double(p) * 65536 + 0.5));
}

} // namespace

// ---- TGradientEditPos

TGradientEditPos::TGradientEditPos(float APosition)
    : FPosition(APosition), FColor(rgbValue(0, 0, 0))
{
}

TGradientEditPos::TGradientEditPos(float APosition, TGradientEditPosType AType,
                                   const TColorPickerValue &AColor, float AOpaque)
    : FPosition(APosition), FType(AType), FColor(AColor), FOpaque(AOpaque)
{
}

TGradientEditPos::TGradientEditPos(const sCRSlot &AValue) : FColor(rgbValue(0, 0, 0))
{
    SetColorSlot(AValue);
}

void TGradientEditPos::SetColorSlot(const sCRSlot &AValue)
{
    if (!isSlotEnabled(AValue))
        return;
    FPosition = float(AValue.left) / 65536;
    FType = AValue.col.A == 0 ? gepForeground : AValue.col.A == 1 ? gepBackground : gepCustom;
    FColor = rgbValue(AValue.col.R / 255.0f, AValue.col.G / 255.0f, AValue.col.B / 255.0f);
    FOpaque = AValue.opaque / 255.0f;
    FUnionRight = AValue.union_ == 0;
}

void TGradientEditPos::GetColorSlot(sCRSlot &AValue, int32_t AId, float ANext) const
{
    AValue.id = AId;
    AValue.left = fixed16(FPosition);
    // Taken from the two rounded ends, so left + width hits the next slot's left exactly: 0.25 to
    // 0.75 gives left 16384 and width 32768.
    AValue.width = fixed16(ANext) - AValue.left;
    AValue.rate = 0x10000;
    // Rounded from the stored Single exactly: a sum in Single precision would round a value just
    // below the middle of two bytes up to the middle, and the stop byte one too high.
    AValue.col.R = colourChannelByte(FColor.rgb.r);
    AValue.col.G = colourChannelByte(FColor.rgb.g);
    AValue.col.B = colourChannelByte(FColor.rgb.b);
    AValue.col.A = FType == gepForeground ? 0 : FType == gepBackground ? 1 : 255;
    AValue.opaque = colourChannelByte(FOpaque);
    AValue.union_ = FUnionRight ? 0 : 1;
    AValue.used = 1;
    AValue.enable = 1;
}

// ---- TGradientStops

TGradientStops::TGradientStops()
    : Foreground(rgbValue(0, 0, 0)), Background(rgbValue(1, 1, 1)),
      FFirstPos(std::make_unique<TGradientEditPos>(0, gepCustom, Foreground, 1)),
      FLastPos(std::make_unique<TGradientEditPos>(1, gepCustom, Background, 1))
{
}

TGradientStops::~TGradientStops() = default;

void TGradientStops::changed(bool notify)
{
    if (OnChanged)
        OnChanged(notify);
}

// Null for a bad index, which callers use to detect a missing neighbour. With five stops, 0 is
// FFirstPos, 3 is FList[2] and 4 is FLastPos.
TGradientEditPos *TGradientStops::GetStop(int AIndex) const
{
    if (!IsValidIndex(AIndex))
        return nullptr;
    if (AIndex == 0)
        return FFirstPos.get();
    if (AIndex == Count() - 1)
        return FLastPos.get();
    return FList[size_t(AIndex - 1)].get();
}

// Looks up Foreground or Background at the time of the call, so a change of either reaches these
// stops without touching their FColor.
TColorPickerValue TGradientStops::shownColor(int AIndex) const
{
    const TGradientEditPos *s = GetStop(AIndex);
    if (!s)
        return {};
    return s->FType == gepForeground   ? Foreground
           : s->FType == gepBackground ? Background
                                       : s->FColor;
}

void TGradientStops::setSelectIndex(int AIndex)
{
    if (!IsValidIndex(AIndex))
        return;
    // A pair is selected by its left stop: with stop 1 joined to 2, asking for 2 selects 1.
    if (AIndex > 0 && GetStop(AIndex - 1)->FUnionRight)
        --AIndex;
    FSelectIndex = AIndex;
    changed();
}

bool TGradientStops::GetPosition(float &AValue, int AIndex) const
{
    const TGradientEditPos *s = GetStop(valid(AIndex));
    if (s)
        AValue = s->FPosition;
    return s;
}

bool TGradientStops::GetType(TGradientEditPosType &AValue, int AIndex) const
{
    const TGradientEditPos *s = GetStop(valid(AIndex));
    if (s)
        AValue = s->FType;
    return s;
}

bool TGradientStops::GetColor(TColorPickerValue &AValue, int AIndex) const
{
    const TGradientEditPos *s = GetStop(valid(AIndex));
    if (s)
        AValue = s->FColor;
    return s;
}

bool TGradientStops::GetOpaque(float &AValue, int AIndex) const
{
    const TGradientEditPos *s = GetStop(valid(AIndex));
    if (s)
        AValue = s->FOpaque;
    return s;
}

bool TGradientStops::CanMove(int AIndex) const
{
    return AIndex > 0 && AIndex < Count() - 1;
}

// With stop 1 joined to 2, both indexes give left 0 and right 3; AUnion is 2 for the first and 1
// for the second. The outputs are not written when it returns false.
bool TGradientStops::GetSibling(TGradientEditPos *&ALeft, TGradientEditPos *&ARight,
                                TGradientEditPos *&AUnion, int AIndex) const
{
    const int i = valid(AIndex);
    TGradientEditPos *s = GetStop(i);
    if (!s)
        return false;
    ALeft = GetStop(i - 1);
    ARight = GetStop(i + 1);
    AUnion = nullptr;
    if (s->FUnionRight) {
        AUnion = ARight;
        ARight = GetStop(i + 2);
    } else if (ALeft && ALeft->FUnionRight) {
        AUnion = ALeft;
        ALeft = GetStop(i - 2);
    }
    return true;
}

bool TGradientStops::GetRange(float &AMin, float &AMax, int AIndex) const
{
    TGradientEditPos *l, *r, *u;
    if (!GetSibling(l, r, u, AIndex))
        return false;
    const float own = GetStop(valid(AIndex))->FPosition;
    AMin = l ? l->FPosition : own;
    AMax = r ? r->FPosition : own;
    return true;
}

bool TGradientStops::SetPosition(float AValue, int AIndex)
{
    const int i = valid(AIndex);
    if (!CanMove(i))
        return false;
    TGradientEditPos *l, *r, *u;
    GetSibling(l, r, u, i);
    float v = AValue;
    // Written as a negation so that a NaN also ends up at the left neighbour. Between neighbours
    // at 0.2 and 0.6, 0.9 becomes 0.6; sharing a neighbour's position is allowed.
    if (l && !(v > l->FPosition))
        v = l->FPosition;
    if (r && v >= r->FPosition)
        v = r->FPosition;
    GetStop(i)->FPosition = v;
    if (u)
        u->FPosition = v;
    changed();
    return true;
}

bool TGradientStops::MoveCenter(int AIndex)
{
    const int i = valid(AIndex);
    if (!CanMove(i))
        return false;
    TGradientEditPos *l, *r, *u;
    GetSibling(l, r, u, i);
    const float v = (l->FPosition + r->FPosition) / 2;
    GetStop(i)->FPosition = v;
    if (u)
        u->FPosition = v;
    changed();
    return true;
}

bool TGradientStops::SetType(TGradientEditPosType AValue, int AIndex)
{
    TGradientEditPos *s = GetStop(valid(AIndex));
    if (!s)
        return false;
    if (s->FType == AValue)
        return true;
    s->FType = AValue;
    // The stored colour is set too: AddStop blends from it, and it remains if the stop later turns
    // custom.
    if (AValue == gepForeground)
        s->FColor = Foreground;
    else if (AValue == gepBackground)
        s->FColor = Background;
    changed();
    return true;
}

bool TGradientStops::SetColor(const TColorPickerValue &AValue, int AIndex)
{
    TGradientEditPos *s = GetStop(valid(AIndex));
    if (!s || s->FType != gepCustom)
        return false;
    s->FColor = AValue;
    changed();
    return true;
}

bool TGradientStops::SetOpaque(float AValue, int AIndex)
{
    TGradientEditPos *s = GetStop(valid(AIndex));
    if (!s)
        return false;
    if (s->FOpaque != AValue) {
        s->FOpaque = AValue;
        changed();
    }
    return true;
}

bool TGradientStops::CanUnionRight(int AIndex) const
{
    if (!(AIndex > 0 && AIndex < Count() - 2))
        return false;
    // The stop before must not be joined to this one, nor this one or its partner to the right, so
    // a stop belongs to one pair at most. With five stops and no pairs, 1 and 2 qualify.
    for (int i = AIndex - 1; i <= AIndex + 1; ++i)
        if (GetStop(i)->FUnionRight)
            return false;
    return true;
}

bool TGradientStops::UnionLeft(int AIndex)
{
    const int i = valid(AIndex);
    if (!CanUnionLeft(i))
        return false;
    TGradientEditPos *l = GetStop(i - 1);
    GetStop(i)->FPosition = l->FPosition;
    l->FUnionRight = true;
    // The left stop stands for the pair in the selection, so the selection steps back from the
    // right one.
    FSelectIndex = std::max(FSelectIndex - 1, 0);
    changed();
    return true;
}

bool TGradientStops::UnionRight(int AIndex)
{
    const int i = valid(AIndex);
    if (!CanUnionRight(i))
        return false;
    TGradientEditPos *s = GetStop(i);
    s->FPosition = GetStop(i + 1)->FPosition;
    s->FUnionRight = true;
    changed();
    return true;
}

TGradientEditUnion TGradientStops::GetUnion(int AIndex) const
{
    const int i = valid(AIndex);
    if (i <= 0 || i >= Count() - 1)
        return geuNone;
    if (GetStop(i)->FUnionRight)
        return geuRight;
    if (GetStop(i - 1)->FUnionRight)
        return geuLeft;
    return geuNone;
}

bool TGradientStops::DisUnion(int AIndex)
{
    const int i = valid(AIndex);
    TGradientEditPos *s = GetStop(i);
    if (!s)
        return false;
    // Either stop of the pair may be given, so both places for the mark are cleared. The two stay
    // at the same position until one is moved.
    s->FUnionRight = false;
    if (TGradientEditPos *l = GetStop(i - 1))
        l->FUnionRight = false;
    changed();
    return true;
}

bool TGradientStops::CanSplit(int AIndex, int ACount) const
{
    return AIndex >= 0 && AIndex < Count() - 1 && ACount >= 1 && Count() + ACount <= FCapacity;
}

bool TGradientStops::Split(int AIndex, int ACount)
{
    if (!CanSplit(AIndex, ACount))
        return false;
    const TGradientEditPos *s = GetStop(AIndex);
    // A joined partner shares this position, so the gap to divide begins after it.
    const int next = s->FUnionRight ? AIndex + 2 : AIndex + 1;
    const TGradientEditPos *n = GetStop(next);
    if (!n)
        return false;
    // ACount parts need ACount - 1 new stops: 0.2 to 0.8 in 3 parts adds 0.4 and 0.6. AddStop
    // reports them with false; the changed() after the loop reports the split as a whole.
    const float p0 = s->FPosition, p1 = n->FPosition;
    for (int k = 1; k < ACount; ++k)
        AddStop(false, p0 + (p1 - p0) * float(k) / float(ACount));
    changed();
    return true;
}

bool TGradientStops::CopyColor(int Dst, int Src)
{
    TGradientEditPos *d = GetStop(Dst), *s = GetStop(Src);
    if (!d || !s)
        return false;
    d->FType = s->FType;
    d->FColor = s->FColor;
    d->FOpaque = s->FOpaque;
    changed();
    return true;
}

bool TGradientStops::ExchangeColor(int Dst, int Src)
{
    TGradientEditPos *d = GetStop(Dst), *s = GetStop(Src);
    if (!d || !s)
        return false;
    std::swap(d->FType, s->FType);
    std::swap(d->FColor, s->FColor);
    std::swap(d->FOpaque, s->FOpaque);
    changed();
    return true;
}

bool TGradientStops::FlipPosition()
{
    if (Count() <= 1)
        return false;
    // The ends swap as objects, taking colour and opacity with them, and then get their fixed
    // positions back.
    std::swap(FFirstPos, FLastPos);
    FFirstPos->FPosition = 0;
    FLastPos->FPosition = 1;
    std::reverse(FList.begin(), FList.end());
    for (auto &s : FList)
        s->FPosition = 1 - s->FPosition;
    // A pair's mark sits on its left stop: after mirroring that is the other one.
    for (int i = 0; i <= Count() - 3; ++i)
        GetStop(i)->FUnionRight = GetStop(i + 1)->FUnionRight;
    // With five stops and 1 joined to 2, reversing leaves the mark on 3 and the loop copies it to
    // 2; this clears the leftover.
    GetStop(Count() - 2)->FUnionRight = false;
    FLastPos->FUnionRight = false;
    int sel = Count() - 1 - FSelectIndex;
    if (sel > 0 && GetStop(sel - 1)->FUnionRight)
        --sel;
    FSelectIndex = sel;
    changed();
    return true;
}

int TGradientStops::AddStop(bool Select, float APosition)
{
    if (!(APosition >= 0 && APosition <= 1))
        return -1;
    int v = Count() - 1;
    // Finds the first inner stop at or after the position, else the last stop. A new stop at a
    // pair's position therefore goes before the pair and does not part it.
    for (int i = 1; i < Count() - 1; ++i)
        if (GetStop(i)->FPosition >= APosition) {
            v = i;
            break;
        }
    const TGradientEditPos *a = GetStop(v - 1), *b = GetStop(v);
    const float span = b->FPosition - a->FPosition;
    // The share of the way from a to b: 0.3 between 0.2 and 0.6 gives 0.25. Stops that practically
    // coincide would divide by about zero, so the middle is taken.
    const float t = span <= 1.1920929e-7f ? 0.5f : (APosition - a->FPosition) / span;
    std::unique_ptr<TGradientEditPos> n;
    const float opaque = a->FOpaque + (b->FOpaque - a->FOpaque) * t;
    // Between two foreground or two background stops the new one keeps the type and goes on
    // following that colour; otherwise it becomes custom with a linear RGB blend.
    if (a->FType == b->FType && a->FType != gepCustom) {
        n = std::make_unique<TGradientEditPos>(
            APosition, a->FType, a->FType == gepForeground ? Foreground : Background, opaque);
    } else {
        const auto mix = [t](float x, float y) { return x + (y - x) * t; };
        n = std::make_unique<TGradientEditPos>(APosition, gepCustom,
                                               rgbValue(mix(a->FColor.rgb.r, b->FColor.rgb.r),
                                                        mix(a->FColor.rgb.g, b->FColor.rgb.g),
                                                        mix(a->FColor.rgb.b, b->FColor.rgb.b)),
                                               opaque);
    }
    FList.insert(FList.begin() + (v - 1), std::move(n));
    changed(false);
    if (Select)
        setSelectIndex(v);
    return v;
}

bool TGradientStops::DeleteStop(int AIndex)
{
    int i = valid(AIndex);
    if (!CanMove(i))
        return false;
    // A pair is deleted whole. A right partner goes first, while i - 1 still names the stop
    // itself; removing a left partner shifts the stop down, hence --i. Deleting 2 with 1 joined to
    // it erases list item 0 twice.
    if (GetStop(i)->FUnionRight && CanMove(i + 1))
        FList.erase(FList.begin() + i); // the partner, list item i
    else if (GetStop(i - 1)->FUnionRight && CanMove(i - 1)) {
        FList.erase(FList.begin() + (i - 2));
        --i;
    }
    FList.erase(FList.begin() + (i - 1));
    FSelectIndex = std::max(i - 1, 0);
    changed();
    return true;
}

bool TGradientStops::GetColorSlotGroup(CColorSlotGroup &AGroup) const
{
    CColorSlotGroup g;
    sCRSlot s{};
    for (int i = 0; i < Count() - 1; ++i) {
        GetStop(i)->GetColorSlot(s, i, GetStop(i + 1)->FPosition);
        g.setColor(i, s);
    }
    GetStop(Count() - 1)->GetColorSlot(s, Count() - 1, 0);
    g.setColor(Count() - 1, s);
    g.refresh();
    g.setName(AGroup.name);
    return g.CopyAll(AGroup);
}

void TGradientStops::SetColorSlotGroup(const CColorSlotGroup &AGroup)
{
    // Reset before the list is replaced, as the old index may lie past the new end when changed()
    // runs.
    FSelectIndex = 0;
    // Slots 0 and endIdx are the end stops. A disabled one leaves its end stop as it was, while a
    // disabled inner slot adds no stop. Inner slots are taken in group order, without sorting.
    if (const sCRSlot *s = AGroup.getSlot(0))
        FFirstPos->SetColorSlot(*s);
    FList.clear();
    for (int i = 1; i < AGroup.endIdx; ++i)
        if (const sCRSlot *s = AGroup.getSlot(i); s && isSlotEnabled(*s))
            FList.push_back(std::make_unique<TGradientEditPos>(*s));
    if (AGroup.endIdx > 0)
        if (const sCRSlot *s = AGroup.getSlot(AGroup.endIdx))
            FLastPos->SetColorSlot(*s);
    changed();
}
