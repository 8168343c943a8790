// The context of one event that may draw: the area to repaint, the drawing surface when
// the event draws, and the invalidations the event asks for.
//
// Every call that may change what the window shows takes one, made by the host view for
// the event it is handling. It counts what was invalidated, so that tests can see that a
// state change asked for a redraw, and passes each invalidation on to the invalidation
// target (the window, when there is one). A context made for a draw event also carries
// the Cairo context to draw into, in view pixels (y grows downwards) whatever the device
// scale; a context without one draws nothing. The context does not own the Cairo context
// or the target. Used by one thread.
#pragma once

typedef struct _cairo cairo_t;

// A rectangle in view pixels, y growing downwards.
struct CViewRect {
    double m_dLeft = 0.0;
    double m_dTop = 0.0;
    double m_dWidth = 0.0;
    double m_dHeight = 0.0;

    double Right() const { return m_dLeft + m_dWidth; }
    double Bottom() const { return m_dTop + m_dHeight; }
    bool Contains(double dX, double dY) const
    {
        return dX >= m_dLeft && dX < Right() && dY >= m_dTop && dY < Bottom();
    }
    // From the top, left, bottom, right form the control tables use.
    static CViewRect FromTLBR(double dTop, double dLeft, double dBottom, double dRight)
    {
        return CViewRect{dLeft, dTop, dRight - dLeft, dBottom - dTop};
    }
};

// Where invalidations go: the window repaints what it is told.
class CInvalidationTarget {
public:
    virtual ~CInvalidationTarget() = default;
    // pRect null: the whole view.
    virtual void InvalidateRect(const CViewRect* pRect) = 0;
};

class CUpdateContext {
public:
    CUpdateContext() = default;
    explicit CUpdateContext(const CViewRect& updateRect) : m_UpdateRect(updateRect) {}
    // A context that draws into pCairo (view pixels; dScale device pixels per view pixel)
    // and passes invalidations to pTarget (either may be null).
    CUpdateContext(cairo_t* pCairo, const CViewRect& updateRect, CInvalidationTarget* pTarget,
                   double dScale = 1.0)
        : m_UpdateRect(updateRect), m_pCairo(pCairo), m_pTarget(pTarget), m_dScale(dScale)
    {}
    explicit CUpdateContext(CInvalidationTarget* pTarget) : m_pTarget(pTarget) {}

    // The area this event repaints (the whole view for a draw event).
    const CViewRect& GetUpdateRect() const { return m_UpdateRect; }

    // Asks for a repaint of rect, or of the whole view when pRect is null.
    void Invalidate(const CViewRect* pRect)
    {
        ++m_nInvalidations;
        if (!pRect)
            m_bWholeView = true;
        if (m_pTarget)
            m_pTarget->InvalidateRect(pRect);
    }

    int GetInvalidationCount() const { return m_nInvalidations; }
    bool IsWholeViewInvalid() const { return m_bWholeView; }

    // The Cairo context of a draw event; null when this event does not draw.
    cairo_t* GetCairo() const { return m_pCairo; }
    bool CanDraw() const { return m_pCairo != nullptr; }
    // Device pixels per view pixel (2 on a HiDPI screen or a --scale 2 render).
    double GetScale() const { return m_dScale; }

private:
    CViewRect m_UpdateRect;
    int m_nInvalidations = 0;
    bool m_bWholeView = false;
    cairo_t* m_pCairo = nullptr;
    CInvalidationTarget* m_pTarget = nullptr;
    double m_dScale = 1.0;
};
