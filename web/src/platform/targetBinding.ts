// What a late answer may still act on. An action's outcome belongs to the target it was started
// for: this opening of a dialog, this form, this conversation, this bot. Once the member has moved
// on, the outcome may still update that target's own stored state, but never the screen, which
// now shows something else.
import { useLayoutEffect, useRef, useState } from "react";

/** A check taken when an action starts: true while its target is still the one on screen. */
export type StillCurrent = () => boolean;

export class TargetBinding {
  #generation = 0;

  /** The screen shows something else now: every check handed out so far turns false. */
  moveOn(): void {
    this.#generation += 1;
  }

  /** A check bound to what is on screen at this moment. */
  bind(): StillCurrent {
    const at = this.#generation;
    return () => at === this.#generation;
  }

  /** An action that itself replaces what is on screen (a newer open overtakes an older one). */
  begin(): StillCurrent {
    this.moveOn();
    return this.bind();
  }
}

/**
 * A binding for one component: it moves on whenever `target` changes (compared with Object.is)
 * and when the component goes away, so an answer that arrives afterwards finds its check false.
 */
export function useTargetBinding(target?: unknown): TargetBinding {
  const [binding] = useState(() => new TargetBinding());
  const shown = useRef(target);
  useLayoutEffect(() => {
    if (Object.is(shown.current, target)) return;
    shown.current = target;
    binding.moveOn();
  }, [binding, target]);
  useLayoutEffect(() => () => binding.moveOn(), [binding]);
  return binding;
}
