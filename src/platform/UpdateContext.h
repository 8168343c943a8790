// The context of one event that may draw: the area to repaint and the invalidations the
// event asks for.
//
// Every call that may change what the window shows takes one, made by the host view for
// the event it is handling. This is the headless form: it records what was invalidated
// so that the window (when there is one) can repaint it, and so that tests can see that a
// state change asked for a redraw. It draws nothing itself. Used by one thread.
#pragma once

// A rectangle in view pixels, y growing downwards.
struct CViewRect {
    double m_dLeft = 0.0;
    double m_dTop = 0.0;
    double m_dWidth = 0.0;
    double m_dHeight = 0.0;
};

class CUpdateContext {
public:
    CUpdateContext() = default;
    explicit CUpdateContext(const CViewRect& updateRect) : m_UpdateRect(updateRect) {}

    // The area this event repaints (the whole view for a draw event).
    const CViewRect& GetUpdateRect() const { return m_UpdateRect; }

    // Asks for a repaint of rect, or of the whole view when pRect is null.
    void Invalidate(const CViewRect* pRect)
    {
        ++m_nInvalidations;
        if (!pRect)
            m_bWholeView = true;
    }

    int GetInvalidationCount() const { return m_nInvalidations; }
    bool IsWholeViewInvalid() const { return m_bWholeView; }

private:
    CViewRect m_UpdateRect;
    int m_nInvalidations = 0;
    bool m_bWholeView = false;
};
