// Which side of its anchor a small popup (the reaction picker) opens on, so that it is not cut off
// by the scrolling list it lives in, nor hidden under what sits above that list.

export interface VerticalBox {
  top: number;
  bottom: number;
}

export type PopupSide = "above" | "below";

/**
 * Above the anchor when the popup fits between the anchor and the top of `bounds` (with `gap`
 * between popup and anchor); otherwise on the side with more room.
 */
export function popupSide(anchor: VerticalBox, popupHeight: number, bounds: VerticalBox, gap = 4): PopupSide {
  const roomAbove = anchor.top - gap - bounds.top;
  if (roomAbove >= popupHeight) return "above";
  const roomBelow = bounds.bottom - (anchor.bottom + gap);
  return roomBelow > roomAbove ? "below" : "above";
}

/** The box a popup inside `element` is clipped to: its nearest scrolling or clipping ancestor, else the window. */
export function clippingBox(element: Element): VerticalBox {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === "auto" || overflow === "scroll" || overflow === "hidden" || overflow === "clip") {
      const { top, bottom } = node.getBoundingClientRect();
      return { top, bottom };
    }
  }
  return { top: 0, bottom: window.innerHeight };
}
