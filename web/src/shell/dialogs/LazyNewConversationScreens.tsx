// The new-message and new-bot screens load with their first showing, not with the page.
import { lazyView } from "../../platform/lazyView";
import type { NewBotScreenProps } from "./NewBotScreen";
import type { NewMessageScreenProps } from "./NewMessageScreen";

export const LazyNewMessageScreen = lazyView<NewMessageScreenProps>(() => import("./NewMessageScreen").then((m) => m.NewMessageScreen));
export const LazyNewBotScreen = lazyView<NewBotScreenProps>(() => import("./NewBotScreen").then((m) => m.NewBotScreen));
