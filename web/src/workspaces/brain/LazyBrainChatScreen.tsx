// The brain screen loads with its first showing, not with the page.
import { Suspense, lazy } from "react";
import type { BrainChatScreenProps } from "./BrainChatScreen";

const BrainChatScreen = lazy(() => import("./BrainChatScreen").then((m) => ({ default: m.BrainChatScreen })));

export function LazyBrainChatScreen(props: BrainChatScreenProps) {
  return (
    <Suspense fallback={<p className="p-6 text-sm text-muted-foreground">Loading brain…</p>}>
      <BrainChatScreen {...props} />
    </Suspense>
  );
}
