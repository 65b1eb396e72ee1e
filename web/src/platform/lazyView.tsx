// A view that loads with its first showing, not with the page: its module behind a dynamic import
// (a chunk of its own in the build), the fallback shown until the module has come.
import { Suspense, lazy, type ComponentType, type ReactNode } from "react";

export function lazyView<P extends object>(load: () => Promise<ComponentType<P>>, fallback: ReactNode = null): (props: P) => ReactNode {
  const View = lazy(async () => ({ default: await load() }));
  return function LazyView(props: P) {
    return (
      <Suspense fallback={fallback}>
        <View {...props} />
      </Suspense>
    );
  };
}
