// The error boundary around the page of a route: a crash shows the fallback in place of the page
// alone (the rail and the title bar stay), and moving to another route clears it.
import type { ComponentType, ReactNode } from "react";
import { ShellErrorBoundary, type ShellErrorBoundaryProps } from "../platform/ShellErrorBoundary";
import type { Route } from "../platform/hashRouter";

export const ROUTE_CRASH_TITLE = "This view crashed. Inbox is still available from the rail.";

/** The route as one text: view, channel, bot, contact and settings section, joined by ":". */
export function routeResetKey(route: Pick<Route, "view"> & Partial<Omit<Route, "view">>): string {
  return [route.view, route.channelId ?? "", route.botId ?? "", route.contactId ?? "", route.settingsSection ?? ""].join(":");
}

// One boundary kind per view, made once: a new view is a new kind of component for React, so
// nothing of one view's crash carries into another's page.
const boundaryKinds = new Map<string, ComponentType<ShellErrorBoundaryProps>>();

function boundaryKindFor(view: string): ComponentType<ShellErrorBoundaryProps> {
  let kind = boundaryKinds.get(view);
  if (!kind) {
    kind = class extends ShellErrorBoundary {
      static displayName = `RouteErrorBoundary(${view})`;
    };
    boundaryKinds.set(view, kind);
  }
  return kind;
}

export interface RouteErrorBoundaryProps {
  route: Pick<Route, "view"> & Partial<Omit<Route, "view">>;
  children?: ReactNode;
}

export function RouteErrorBoundary({ route, children }: RouteErrorBoundaryProps) {
  const Boundary = boundaryKindFor(route.view);
  const resetKey = routeResetKey(route);
  return (
    // eslint-disable-next-line react-hooks/static-components -- each kind is made once per view and kept
    <Boundary key={resetKey} fallbackTitle={ROUTE_CRASH_TITLE} resetKey={resetKey}>
      {children}
    </Boundary>
  );
}

/** Calls the render function it is given, so that whatever it throws is thrown below a boundary. */
export function RenderProp({ render }: { render: () => ReactNode }) {
  return <>{render()}</>;
}
