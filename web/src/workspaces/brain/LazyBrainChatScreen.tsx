// The brain screen loads with its first showing, not with the page.
import { lazyView } from "../../platform/lazyView";
import type { BrainChatScreenProps } from "./BrainChatScreen";

export const LazyBrainChatScreen = lazyView<BrainChatScreenProps>(() => import("./BrainChatScreen").then((m) => m.BrainChatScreen), <p className="p-6 text-sm text-muted-foreground">Loading brain…</p>);
