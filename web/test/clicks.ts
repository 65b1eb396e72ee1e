// Clicks as a member makes them: a press, a release, and the click the browser then sends to the
// element that holds both.
import { fireEvent } from "@testing-library/react";

const ancestors = (e: Element): Element[] => (e.parentElement ? [e.parentElement, ...ancestors(e.parentElement)] : []);

/** A press on one element and its release on another, with the click the browser then sends. */
export function pressAndRelease(pressed: Element, released: Element): void {
  fireEvent.mouseDown(pressed);
  fireEvent.mouseUp(released);
  const common = [pressed, ...ancestors(pressed)].find((e) => e.contains(released));
  if (common) fireEvent.click(common);
}

/** A whole click on the element: pressed and released on it. */
export const wholeClick = (element: Element): void => pressAndRelease(element, element);
