object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
object Inner: TInner
end
end
end
end
end
end
end
end
end
end
end
end
end
end
end
end
end
end
end
end
end
end
end
end
end
end
end
end
end
end
end
end
end
