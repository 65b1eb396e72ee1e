// The new-message and new-bot screens load with their first showing, not with the page.
import { Suspense, lazy } from "react";
import type { NewBotScreenProps } from "./NewBotScreen";
import type { NewMessageScreenProps } from "./NewMessageScreen";

const NewMessageScreen = lazy(() => import("./NewMessageScreen").then((m) => ({ default: m.NewMessageScreen })));
const NewBotScreen = lazy(() => import("./NewBotScreen").then((m) => ({ default: m.NewBotScreen })));

export function LazyNewMessageScreen(props: NewMessageScreenProps) {
  return (
    <Suspense fallback={null}>
      <NewMessageScreen {...props} />
    </Suspense>
  );
}

export function LazyNewBotScreen(props: NewBotScreenProps) {
  return (
    <Suspense fallback={null}>
      <NewBotScreen {...props} />
    </Suspense>
  );
}
