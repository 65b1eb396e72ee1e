// The kit's bookmark shape drawing its pictures only from the community. A bookmark's asset names
// a preview image and a favicon by address, and a board record that another member writes can
// name any address: drawn as they stand, they would make every viewer's window ask for it. Here
// each is drawn only when it is inline image data or a file on one of the community's image
// origins (`communityImageSource`, as for the canvas's own assets); otherwise no picture is drawn.
// The bookmark's link stays, opened only by the member's click.
import { createContext, useCallback, useContext, useState, type PointerEventHandler } from "react";
import { BookmarkShapeUtil, HTMLContainer, useEditor, type TLBookmarkAsset, type TLBookmarkShape } from "tldraw";
import { communityImageSource } from "../../../chat/media/communityImages";

/** The community's image origins (`communityImageOrigins`); none outside a canvas. */
export const CanvasImageOrigins = createContext<readonly string[]>([]);

// The kit's link icon, drawn in place of a favicon that is not drawn.
const LINK_ICON =
  "data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='30' height='30' fill='none'%3E%3Cpath stroke='%23000' stroke-linecap='round' stroke-linejoin='round' stroke-width='2' d='M13 5H7a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h16a2 2 0 0 0 2-2v-6M19 5h6m0 0v6m0-6L13 17'/%3E%3C/svg%3E";

/** The host name without "www."; the text itself when it is no URL. */
function readableAddress(url: string): string {
  try {
    return new URL(url).hostname.replace(/^www\./, "");
  } catch {
    return url;
  }
}

/** The kit's card shadow, cast downwards on the page whatever the shape's rotation. */
function rotatedShadow(rotation: number): string {
  const shadows: [number, number, string][] = [
    [2, 4, "#00000029"],
    [3, 6, "#0000001f"],
  ];
  return shadows.map(([drop, blur, color]) => `${drop * Math.sin(rotation)}px ${drop * Math.cos(rotation)}px ${blur}px 0px ${color}`).join(", ");
}

interface BookmarkCardProps {
  url: string;
  h: number;
  rotation: number;
  /** The bookmark's asset, when the store holds it. */
  asset: TLBookmarkAsset["props"] | undefined;
}

function BookmarkCard({ url, h, rotation, asset }: BookmarkCardProps) {
  const editor = useEditor();
  const origins = useContext(CanvasImageOrigins);
  const image = communityImageSource(asset?.image, origins);
  const favicon = communityImageSource(asset?.favicon, origins);
  const [faviconFailed, setFaviconFailed] = useState(false);
  // A shift-click selects the shape; any other press is the link's.
  const linkPress = useCallback<PointerEventHandler>(
    (event) => {
      if (!editor.inputs.getShiftKey()) editor.markEventAsHandled(event);
    },
    [editor],
  );
  const link = { href: url, target: "_blank", rel: "noopener noreferrer", draggable: false, onPointerDown: linkPress, onPointerUp: linkPress } as const;
  return (
    <HTMLContainer>
      <div className="tl-bookmark__container" style={{ boxShadow: rotatedShadow(rotation), maxHeight: h }}>
        {(!asset || image) && (
          <div className="tl-bookmark__image_container">
            {image ? (
              <img className="tl-bookmark__image" draggable={false} referrerPolicy="no-referrer" src={image} alt={asset?.title ?? ""} />
            ) : (
              <div className="tl-bookmark__placeholder" />
            )}
          </div>
        )}
        <div className="tl-bookmark__copy_container">
          {asset?.title ? (
            <a className="tl-bookmark__link" {...link}>
              <h2 className="tl-bookmark__heading">{asset.title}</h2>
            </a>
          ) : null}
          {asset?.description && image ? <p className="tl-bookmark__description">{asset.description}</p> : null}
          <a className="tl-bookmark__link" {...link}>
            {favicon && !faviconFailed ? (
              <img className="tl-bookmark__favicon" src={favicon} referrerPolicy="no-referrer" onError={() => setFaviconFailed(true)} alt="" />
            ) : (
              <div
                className="tl-hyperlink__icon"
                style={{ mask: `url("${LINK_ICON}") center 100% / 100% no-repeat`, WebkitMask: `url("${LINK_ICON}") center 100% / 100% no-repeat` }}
              />
            )}
            <span>{readableAddress(url)}</span>
          </a>
        </div>
      </div>
    </HTMLContainer>
  );
}

/** The kit's bookmark shape, its pictures drawn only from the community's image origins. */
export class BoardBookmarkShapeUtil extends BookmarkShapeUtil {
  override component(shape: TLBookmarkShape) {
    const { assetId, url, h } = shape.props;
    const rotation = this.editor.getShapePageTransform(shape).rotation();
    // Read here, where the kit follows what a shape reads, so a changed asset draws anew.
    const asset = assetId ? this.editor.getAsset<TLBookmarkAsset>(assetId) : undefined;
    return <BookmarkCard url={url} h={h} rotation={rotation} asset={asset?.type === "bookmark" ? asset.props : undefined} />;
  }
}
