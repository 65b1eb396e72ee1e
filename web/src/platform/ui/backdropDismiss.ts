// The one rule for closing a dialog from its backdrop: only a whole click on the backdrop, press
// and release both on it. A press inside that is released over the backdrop (selecting a field's
// text, or the invite code just shown) or a press on the backdrop released inside is no request
// to throw the dialog away.
import { useRef, type MouseEvent } from "react";

export interface BackdropHandlers {
  onMouseDown: (event: MouseEvent<HTMLElement>) => void;
  onMouseUp: (event: MouseEvent<HTMLElement>) => void;
  onClick: (event: MouseEvent<HTMLElement>) => void;
}

/** The handlers for the backdrop element; `onClose` runs on a whole click on it. */
export function useBackdropDismiss(onClose: () => void): BackdropHandlers {
  const pressed = useRef(false);
  const released = useRef(false);
  return {
    onMouseDown: (event) => {
      pressed.current = event.target === event.currentTarget;
    },
    onMouseUp: (event) => {
      released.current = event.target === event.currentTarget;
    },
    onClick: (event) => {
      const whole = pressed.current && released.current && event.target === event.currentTarget;
      pressed.current = released.current = false;
      if (whole) onClose();
    },
  };
}
