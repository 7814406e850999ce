// The page's line icons: 24 × 24 grid, no fill, 2-wide strokes in the current text colour with
// round caps and joins, hidden from assistive technology (the package sets aria-hidden itself
// when no accessible label is given).
export {
  Archive,
  ArrowDownToLine,
  ArrowUpFromLine,
  ChartColumn,
  DatabaseBackup,
  Download,
  Eye,
  EyeOff,
  FileDown,
  FileUp,
  LayoutDashboard,
  Lock,
  Package,
  Pencil,
  Plus,
  RotateCcw,
  Search,
  Settings,
  Trash2,
  TrendingUp,
  TriangleAlert,
  Truck,
  Undo2,
  Users,
  X,
} from "lucide-preact";
export type { LucideIcon as Icon } from "lucide-preact";
